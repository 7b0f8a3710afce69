/*
 * The client's test mods, written in C against the interface header as a
 * mod's author would (the header's layout assertions are checked here by a
 * C compiler). One source, several mods, chosen by definitions:
 *
 *   TEST_MOD_ID, TEST_MOD_VERSION   the mod's identity (given by the build)
 *   TEST_MOD_FLAGS                  1: a session provider
 *   TEST_MOD_INIT_RESULT            what initialize answers
 *   TEST_MOD_NULL_SHUTDOWN          no shutdown callback
 *   TEST_MOD_QUERY_NAME             the export's name (another name: no query)
 *   TEST_MOD_RELAY_ECHO             a session provider that tries the host's
 *                                   relay socket (below)
 *
 * Initialize logs the mod's "greeting" setting (default "hello") and
 * shutdown logs "shutdown", both through the host's Log, so that the mod
 * log shows what the host called and in which order.
 *
 * The relay echo mod talks to a loopback UDP echo whose port is its
 * "echo_port" setting, one step per session tick, and logs what each call
 * answered:
 *
 *   tick 1: a send before the socket is open, OpenRelay twice, a receive into
 *           a 1399-byte buffer and one with nothing pending, a 1401-byte send
 *           and a 1400-byte one;
 *   then:   receives until the echo is back (logged with its length and
 *           whether it is the datagram sent), then one receive more.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mods/mod_api.h"
#include "mods/sdk_build_id.h"

#ifdef TEST_MOD_RELAY_ECHO
#define TEST_MOD_FLAGS QUARRIX_MOD_FLAG_SESSION_PROVIDER
#endif
#ifndef TEST_MOD_FLAGS
#define TEST_MOD_FLAGS 0u
#endif
#ifndef TEST_MOD_INIT_RESULT
#define TEST_MOD_INIT_RESULT 0
#endif
#ifndef TEST_MOD_QUERY_NAME
#define TEST_MOD_QUERY_NAME QuarrixModQuery
#endif

static const ModHostApi* host_api;

static void Say(const char* text) {
    if (host_api != NULL) host_api->Log(host_api->context, 0, text);
}

#ifdef TEST_MOD_RELAY_ECHO
static int stage;
static int waits;
static uint32_t echo_port;
static uint8_t sent[1401];

static void PrepareRelay(void) {
    char port[16];
    if (host_api->ReadSetting(host_api->context, "echo_port", "0", port, sizeof port) == QUARRIX_MOD_OK) {
        echo_port = (uint32_t)strtoul(port, NULL, 10);
    }
    for (int i = 0; i < (int)sizeof sent; ++i) sent[i] = (uint8_t)(i * 7 + 3);
}

static void OnSessionTick(void* userData, const ModSessionInfo* session) {
    ModHostContext* context = host_api->context;
    const uint64_t token = session->sessionToken;
    uint8_t buffer[1400];
    uint32_t received = 77;
    char line[128];
    int32_t result;
    (void)userData;
    switch (stage) {
        case 0:
            snprintf(line, sizeof line, "send before open %d",
                     (int)host_api->SendRelayDatagram(context, token, sent, 1));
            Say(line);
            snprintf(line, sizeof line, "open %d", (int)host_api->OpenRelay(context, token, echo_port));
            Say(line);
            snprintf(line, sizeof line, "open again %d", (int)host_api->OpenRelay(context, token, echo_port));
            Say(line);
            result = host_api->ReceiveRelay(context, token, buffer, 1399, &received);
            snprintf(line, sizeof line, "small buffer %d", (int)result);
            Say(line);
            result = host_api->ReceiveRelay(context, token, buffer, sizeof buffer, &received);
            snprintf(line, sizeof line, "nothing pending %d %u", (int)result, (unsigned)received);
            Say(line);
            snprintf(line, sizeof line, "send 1401 %d", (int)host_api->SendRelayDatagram(context, token, sent, 1401));
            Say(line);
            snprintf(line, sizeof line, "send %d", (int)host_api->SendRelayDatagram(context, token, sent, 1400));
            Say(line);
            stage = 1;
            break;
        case 1:
            result = host_api->ReceiveRelay(context, token, buffer, sizeof buffer, &received);
            if (result == QUARRIX_MOD_NOT_NOW && ++waits < 400) break;
            snprintf(line, sizeof line, "echo %d %u same=%d", (int)result, (unsigned)received,
                     received == 1400 && memcmp(buffer, sent, 1400) == 0);
            Say(line);
            stage = 2;
            break;
        case 2:
            result = host_api->ReceiveRelay(context, token, buffer, sizeof buffer, &received);
            snprintf(line, sizeof line, "then %d %u", (int)result, (unsigned)received);
            Say(line);
            stage = 3;
            break;
        default:
            break;
    }
}

#endif

static int32_t Initialize(void* userData, const ModHostApi* api) {
    char greeting[64];
    (void)userData;
    if (api == NULL || api->size != sizeof(ModHostApi) || api->api != QUARRIX_MOD_API_VERSION ||
        strcmp(api->build, QUARRIX_SDK_BUILD_ID) != 0) {
        return 1;
    }
    host_api = api;
    if (api->ReadSetting(api->context, "greeting", "hello", greeting, sizeof greeting) != QUARRIX_MOD_OK) return 2;
    Say(greeting);
#ifdef TEST_MOD_RELAY_ECHO
    PrepareRelay();
#endif
    return TEST_MOD_INIT_RESULT;
}

#ifndef TEST_MOD_NULL_SHUTDOWN
static void Shutdown(void* userData) {
    (void)userData;
    Say("shutdown");
    host_api = NULL;
}
#endif

QUARRIX_MOD_EXPORT int32_t TEST_MOD_QUERY_NAME(uint32_t api, ModInfo* info) {
    if (api != QUARRIX_MOD_API_VERSION || info == NULL || info->size != sizeof(ModInfo)) return 1;
    memset(info, 0, sizeof *info);
    info->size = sizeof(ModInfo);
    info->api = QUARRIX_MOD_API_VERSION;
    info->id = TEST_MOD_ID;
    info->version = TEST_MOD_VERSION;
    info->build = QUARRIX_SDK_BUILD_ID;
    info->flags = TEST_MOD_FLAGS;
    info->initialize = Initialize;
#ifndef TEST_MOD_NULL_SHUTDOWN
    info->shutdown = Shutdown;
#endif
#ifdef TEST_MOD_RELAY_ECHO
    info->onSessionTick = OnSessionTick;
#endif
    return 0;
}
