/*
 * The Quarrix mod interface, version 3: what a native mod DLL and the client
 * exchange. Plain C with fixed-width types only, so that a mod built with any
 * x64 compiler (and the client's own test mods on Linux) sees the same
 * layout: little-endian, natural alignment, 8-byte pointers, no packing.
 *
 * A mod exports
 *
 *     int32_t QuarrixModQuery(uint32_t api, ModInfo* info);
 *
 * The client calls it once with api 3 and a ModInfo that is zero except its
 * size (152). The query fills the record and answers 0, or answers non-zero
 * for an api or a size it does not support. The client then checks the
 * record against the package's "mod.ini" and calls `initialize` with its
 * table of host entries (ModHostApi), which stays valid until `shutdown`
 * returns.
 *
 * Rules both sides keep:
 * - Every record begins with its size in bytes. A record a mod hands to an
 *   entry must carry its exact size (the entry answers 1 otherwise); records
 *   the client hands to callbacks carry their size set by the client.
 * - Texts are NUL-terminated UTF-8. Neither side keeps a pointer the other
 *   passed beyond the call; pointers given to a callback live only during it.
 * - Reserved fields are zero.
 * - Entries run on the game thread only and never throw; they answer one of
 *   the QUARRIX_MOD_* result codes below. A callback must not let a C++
 *   exception escape: the client disables a mod whose callback throws.
 * - Entries marked "token" take the session token of the current session
 *   (ModSessionInfo.sessionToken) and work for the session provider only.
 */
#ifndef QUARRIX_MODS_MOD_API_H
#define QUARRIX_MODS_MOD_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUARRIX_MOD_API_VERSION 3u

/* Result codes of every host entry except Log. */
#define QUARRIX_MOD_OK 0           /* success */
#define QUARRIX_MOD_INVALID 1      /* null pointer, wrong size, value out of range, non-finite float */
#define QUARRIX_MOD_NOT_NOW 2      /* would block, no socket, no world or vehicle, no key */
#define QUARRIX_MOD_REFUSED 3      /* wrong thread, failed mod, not the provider, stale token, no overlay */
#define QUARRIX_MOD_HOST_FAILURE 4 /* a socket error or a failure inside the client (logged) */
#define QUARRIX_MOD_BUFFER_TOO_SMALL 5

/* ModInfo.flags */
#define QUARRIX_MOD_FLAG_SESSION_PROVIDER 1u

/* Session events of onSessionEvent. */
#define QUARRIX_MOD_EVENT_SESSION_START 1u /* a connection attempt began */
#define QUARRIX_MOD_EVENT_SESSION_END 2u
#define QUARRIX_MOD_EVENT_WORLD_UNLOADED 3u
#define QUARRIX_MOD_EVENT_WORLD_LOADED 4u
#define QUARRIX_MOD_EVENT_VEHICLE_ASSIGNED 5u
#define QUARRIX_MOD_EVENT_VEHICLE_LOST 6u

/* Routes: onIncomingPacket 1 (one TCP frame payload) and 2 (one whole UDP
 * datagram); SendGamePacket 1 (TCP frame), 2 (UDP datagram), 3 (ordered
 * reliable record); DeliverGamePacket 1 (TCP game packet), 2 (UDP datagram,
 * through the stream layer), 4 (a game packet already taken out of a
 * datagram). */
#define QUARRIX_MOD_ROUTE_TCP 1u
#define QUARRIX_MOD_ROUTE_DATAGRAM 2u
#define QUARRIX_MOD_ROUTE_ORDERED 3u
#define QUARRIX_MOD_ROUTE_UNWRAPPED 4u

/* ModOwnerPolicy.policyFlags */
#define QUARRIX_POLICY_POSITION 0x001u
#define QUARRIX_POLICY_VELOCITY 0x002u
#define QUARRIX_POLICY_ORIENTATION 0x004u
#define QUARRIX_POLICY_SPIN 0x008u
#define QUARRIX_POLICY_ENERGY 0x010u
#define QUARRIX_POLICY_HEALTH 0x020u
#define QUARRIX_POLICY_ASLEEP 0x040u
#define QUARRIX_POLICY_DOCKED 0x080u
#define QUARRIX_POLICY_ADD_VELOCITY 0x100u /* velocity added to the body's own; not with 0x002 */
#define QUARRIX_POLICY_RESET 0x200u        /* reset to the given pose; needs 0x001 or 0x004 */

/* Limits of texts a mod passes to the host, in bytes without the NUL. */
#define QUARRIX_MOD_SETTING_KEY_LIMIT 64u
#define QUARRIX_MOD_IMAGE_NAME_LIMIT 128u
#define QUARRIX_MOD_FAIL_TEXT_LIMIT 512u
#define QUARRIX_MOD_TEXT_LIMIT 4096u

/* The relay socket's datagrams: at most this many bytes are sent, and a
 * receive buffer holds at least as many. */
#define QUARRIX_MOD_RELAY_DATAGRAM_LIMIT 1400u

typedef struct ModHostContext ModHostContext; /* opaque: the host's record of one mod */

/* 504 bytes: the session as the host sees it, built afresh for each use. */
typedef struct ModSessionInfo {
    uint32_t size;            /*   0: 504 */
    uint32_t connectionState; /*   4: 0 Disconnected .. 7 Loading world, 8 Ready, 9 Connection failed */
    uint64_t sessionToken;    /*   8: raised by one at every session start */
    uint64_t hostTime;        /*  16: the last time in ms given to the host */
    uint32_t worldEvents;     /*  24: world unloaded and loaded events so far */
    uint32_t vehicleEvents;   /*  28: own vehicle assigned and lost events so far */
    uint32_t playerId;        /*  32 */
    uint32_t vehicleId;       /*  36: the local vehicle's entity id, 0 when none */
    uint32_t team;            /*  40: 0 when unknown */
    uint32_t serverPort;      /*  44: the game server's TCP port */
    uint32_t udpPort;         /*  48: the server UDP port in use */
    char serverHost[256];     /*  52: host name or address as configured */
    char peerAddress[64];     /* 308: the server's IPv4 address as connected */
    char mapName[128];        /* 372 */
    uint32_t reserved;        /* 500 */
} ModSessionInfo;

/* 280 bytes: the local vehicle (ReadVehicle, and inside ModOwnerUpdate). */
typedef struct ModVehicleState {
    uint32_t size;           /*   0: 280 */
    uint32_t worldEvents;    /*   4 */
    uint32_t vehicleEvents;  /*   8 */
    uint32_t vehicleId;      /*  12 */
    uint32_t unitKind;       /*  16: 0 tank, 1 scout, 3 bomber */
    uint32_t team;           /*  20 */
    uint64_t sessionToken;   /*  24 */
    uint64_t predictionTick; /*  32: 0 without a prediction */
    float position[3];       /*  40: world units */
    float velocity[3];       /*  52: per second */
    float orientation[3];    /*  64: Euler angles, radians */
    float spin[3];           /*  76 */
    float forward[3];        /*  88: the x axis rotated by the orientation (Rz Ry Rx) */
    float health;            /* 100: fraction */
    float energy;            /* 104: fraction */
    float radius;            /* 108: bounding radius, 0 without a prediction */
    uint32_t asleep;         /* 112 */
    uint32_t docked;         /* 116 */
    uint32_t dockTarget;     /* 120 */
    uint32_t targetId;       /* 124: 0 = none */
    uint32_t quantities[13]; /* 128 */
    float actions[22];       /* 180: the control values after the last action filter */
    float mapExtentX;        /* 268: 0 without a world */
    float mapExtentZ;        /* 272 */
    uint32_t reserved;       /* 276 */
} ModVehicleState;

/* 72 bytes: one world entity (CopyEntities and the entity filters). */
typedef struct ModEntityRecord {
    uint32_t size;        /*  0: 72 */
    uint32_t worldEvents; /*  4: tells records of different worlds apart */
    uint32_t entityId;    /*  8 */
    uint32_t unitKind;    /* 12: 0..37 */
    uint32_t team;        /* 16 */
    uint32_t entityFlags; /* 20: bit 1 present */
    float position[3];    /* 24 */
    float velocity[3];    /* 36 */
    float orientation[3]; /* 48 */
    float health;         /* 60 */
    float energy;         /* 64 */
    uint32_t entityWord;  /* 68: copied without interpretation */
} ModEntityRecord;

/* 56 bytes: one input event (onInput). */
typedef struct ModInputEvent {
    uint32_t size;        /*  0: 56 */
    uint32_t kind;        /*  4: 0 key, 1 wheel or raw motion, 2 focus lost, 3 mouse move, 5 focus gained */
    uint32_t down;        /*  8 */
    uint32_t repeat;      /* 12 */
    uint32_t inputActive; /* 16: no menu or dialog holds the input */
    uint32_t reserved0;   /* 20 */
    uint64_t time;        /* 24: ms */
    float x;              /* 32: pointer, 640x480 interface canvas */
    float y;              /* 36 */
    float wheel;          /* 40: steps */
    uint32_t reserved1;   /* 44 */
    const char* key;      /* 48: key or button name, "" when none */
} ModInputEvent;

/* 32 bytes: one overlay frame (onOverlay). */
typedef struct ModOverlayFrame {
    uint32_t size;        /*  0: 32 */
    uint32_t width;       /*  4: overlay canvas */
    uint32_t height;      /*  8 */
    uint32_t inputActive; /* 12 */
    uint64_t time;        /* 16: ms */
    uint32_t targetId;    /* 24 */
    uint32_t reserved;    /* 28 */
} ModOverlayFrame;

/* 40 bytes: the answer of JumpSupportTrace. */
typedef struct ModTraceResult {
    uint32_t size;   /*  0: 40, set by the caller */
    uint32_t hit;    /*  4 */
    uint32_t bodyId; /*  8: low 32 bits of the body hit, 0 for terrain or nothing */
    float point[3];  /* 12 */
    float normal[3]; /* 24: 0, 0, 1 when nothing is hit */
    float fraction;  /* 36: along the segment, 1 when nothing is hit */
} ModTraceResult;

/* 304 bytes: a server update of the local vehicle (onOwnerUpdate). */
typedef struct ModOwnerUpdate {
    uint32_t size;           /*  0: 304 */
    uint32_t sequence;       /*  4: the server update's sequence */
    uint32_t fieldMask;      /*  8: bits 0..9 the fields this update freshly sets; bit 9 also a hard sync */
    uint32_t flag;           /* 12: the update carries the owner block the session waits for */
    float policyHealth;      /* 16: last set by an owner policy, 1 until one does */
    float policyEnergy;      /* 20 */
    ModVehicleState vehicle; /* 24: built from the update */
} ModOwnerUpdate;

/* 160 bytes: one vehicle kind's movement scalars, 17 doubles then 6 floats;
 * each lies in 0..100,000,000, and maximum_velocity, maximum_fuel and
 * density are above 0. */
typedef struct ModVehicleTuning {
    double turn_adjust;         /*   0 */
    double move_adjust;         /*   8 */
    double backward_adjust;     /*  16 */
    double strafe_adjust;       /*  24 */
    double maximum_velocity;    /*  32 */
    double low_fuel_level;      /*  40 */
    double maximum_altitude;    /*  48 */
    double speed_height_pickup; /*  56 */
    double gravity_percent;     /*  64 */
    double gravity;             /*  72 */
    double minimum_jet;         /*  80 */
    double jet_response;        /*  88 */
    double maximum_fuel;        /*  96 */
    double jump_velocity;       /* 104 */
    double jump_acceleration;   /* 112 */
    double jump_fuel_cost;      /* 120 */
    double fuel_regeneration;   /* 128 */
    float density;              /* 136 */
    float friction;             /* 140 */
    float linear_drag;          /* 144 */
    float angular_drag;         /* 148 */
    float active_jet_friction;  /* 152 */
    float acceleration_limit;   /* 156 */
} ModVehicleTuning;

/* 28 bytes: one support jet of a hovering vehicle, body frame. */
typedef struct ModSupportJet {
    float position[3];  /*  0 */
    float direction[3]; /* 12 */
    uint32_t enabled;   /* 24: 0 or 1 */
} ModSupportJet;

/* 784 bytes: the movement physics a session provider may impose. */
typedef struct ModMovementTuning {
    uint32_t size;          /*   0: 784 */
    uint32_t stepMs;        /*   4: 1..100 */
    ModVehicleTuning tank;  /*   8 */
    ModVehicleTuning scout; /* 168 */
    ModSupportJet jets[16]; /* 328: groups of four rows: tank_2, tank_1, scout_2, scout_1 */
    float factorA;          /* 776: 0..1 */
    float factorB;          /* 780: 0..1 */
} ModMovementTuning;

/* 96 bytes: a direct correction of the local vehicle (ApplyOwnerPolicy). */
typedef struct ModOwnerPolicy {
    uint32_t size;          /*  0: 96 */
    uint32_t policyFlags;   /*  4: QUARRIX_POLICY_* */
    uint64_t sessionToken;  /*  8: the current token */
    uint32_t worldEvents;   /* 16: must equal the host's count */
    uint32_t vehicleEvents; /* 20: must equal the host's count */
    uint32_t vehicleId;     /* 24: the local vehicle */
    float position[3];      /* 28: 0x001 */
    float velocity[3];      /* 40: 0x002 (absolute) or 0x100 (added) */
    float orientation[3];   /* 52: 0x004, Euler angles */
    float spin[3];          /* 64: 0x008 */
    float energy;           /* 76: 0x010, 0..1 */
    float health;           /* 80: 0x020, 0..1 */
    uint32_t asleep;        /* 84: 0x040, 0 or 1 */
    uint32_t docked;        /* 88: 0x080, 0 or 1 */
    uint32_t dockTarget;    /* 92: 0x080 */
} ModOwnerPolicy;

/* 232 bytes: the host's entries for one mod; `context` is the first argument
 * of every entry. */
typedef struct ModHostApi {
    uint32_t size;           /*   0: 232 */
    uint32_t api;            /*   4: 3 */
    const char* build;       /*   8: the client's SDK build id */
    ModHostContext* context; /*  16 */
    /* 24: any mod; level 2 error, 1 warning, else info; at most 4096 bytes. */
    void (*Log)(ModHostContext* context, int32_t level, const char* text);
    /* 32: any mod; the key of the mod's own section "mod.<id>" of the host
     * INI, else the default, copied with its NUL into the buffer. */
    int32_t (*ReadSetting)(ModHostContext* context, const char* key, const char* defaultValue, char* buffer,
                           uint32_t capacity);
    /* 40..64: any mod. */
    int32_t (*ReadSession)(ModHostContext* context, ModSessionInfo* out);
    int32_t (*ReadVehicle)(ModHostContext* context, ModVehicleState* out);
    int32_t (*CopyEntities)(ModHostContext* context, ModEntityRecord* records, uint32_t capacity, uint32_t* count);
    int32_t (*JumpSupportTrace)(ModHostContext* context, const float from[3], const float to[3], int32_t skipBody,
                                ModTraceResult* out);
    /* 72..88: session provider, token. */
    int32_t (*ReadHelloKey)(ModHostContext* context, uint64_t token, char* buffer, uint32_t capacity);
    int32_t (*SendGamePacket)(ModHostContext* context, uint64_t token, uint32_t route, const uint8_t* data,
                              uint32_t size);
    int32_t (*DeliverGamePacket)(ModHostContext* context, uint64_t token, uint32_t route, const uint8_t* data,
                                 uint32_t size);
    /* 96: session provider. */
    int32_t (*ReadMovementDefaults)(ModHostContext* context, ModMovementTuning* out);
    /* 104, 112: session provider, token. */
    int32_t (*ConfigureMovement)(ModHostContext* context, uint64_t token, const ModMovementTuning* tuning);
    int32_t (*ReleaseReadiness)(ModHostContext* context, uint64_t token, uint32_t ready, int32_t value);
    /* 120: session provider; the token is inside the record. */
    int32_t (*ApplyOwnerPolicy)(ModHostContext* context, const ModOwnerPolicy* policy);
    /* 128..144: session provider, token: one UDP socket connected to the
     * game server's address. */
    int32_t (*OpenRelay)(ModHostContext* context, uint64_t token, uint32_t port);
    int32_t (*SendRelayDatagram)(ModHostContext* context, uint64_t token, const uint8_t* data, uint32_t size);
    int32_t (*ReceiveRelay)(ModHostContext* context, uint64_t token, uint8_t* buffer, uint32_t capacity,
                            uint32_t* received);
    /* 152..168: only the mod whose onOverlay runs. */
    int32_t (*DrawText)(ModHostContext* context, int32_t x, int32_t y, uint32_t font, uint32_t colour,
                        const char* text);
    int32_t (*FillRect)(ModHostContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    int32_t (*DrawImage)(ModHostContext* context, const char* name, int32_t x, int32_t y);
    /* 176..224: session provider, token. */
    int32_t (*FailSession)(ModHostContext* context, uint64_t token, const char* text);
    int32_t (*ConfigureServerInput)(ModHostContext* context, uint64_t token, const float values[4]);
    int32_t (*ConfigureBomberTuning)(ModHostContext* context, uint64_t token, const float values[8]);
    int32_t (*ConfigureHorizontalCoast)(ModHostContext* context, uint64_t token, float tank, float scout);
    int32_t (*ConfigureHorizontalSmoothing)(ModHostContext* context, uint64_t token, float value);
    int32_t (*ConfigureBomberAvailability)(ModHostContext* context, uint64_t token, uint32_t enabled);
    int32_t (*ConfigureMissileFuelCosts)(ModHostContext* context, uint64_t token, float first, float second,
                                         float third);
} ModHostApi;

/* 152 bytes: what a mod's query tells the client. */
typedef struct ModInfo {
    uint32_t size;       /*   0: 152, set by the client before the query */
    uint32_t api;        /*   4: 3 */
    const char* id;      /*   8: at most 64 bytes, as in mod.ini */
    const char* version; /*  16: at most 64 bytes, as in mod.ini */
    const char* build;   /*  24: the SDK build id, at most 256 bytes */
    uint32_t flags;      /*  32: QUARRIX_MOD_FLAG_SESSION_PROVIDER; other bits 0 */
    uint32_t reserved;   /*  36 */
    void* userData;      /*  40: first argument of every callback */
    /* 48, 56: required. */
    int32_t (*initialize)(void* userData, const ModHostApi* api);
    void (*shutdown)(void* userData);
    /* 64..144: each may be null. Every active mod gets onSessionEvent,
     * onTick, onInput and onOverlay; the session provider alone gets the
     * others. onIncomingPacket, onOutgoingRequest and onOwnerUpdate answer 0
     * (proceed), 1 (taken over) or anything else (rejected: the connection
     * ends); onInput answers non-zero to consume the event; the filters
     * answer 0 to deny. */
    void (*onSessionEvent)(void* userData, uint32_t event, const ModSessionInfo* session);
    int32_t (*onIncomingPacket)(void* userData, uint32_t route, const uint8_t* data, uint32_t size);
    void (*onSessionTick)(void* userData, const ModSessionInfo* session);
    void (*onActionFilter)(void* userData, const ModSessionInfo* session, float* actions);
    int32_t (*onOwnerUpdate)(void* userData, const ModOwnerUpdate* update);
    void (*onTick)(void* userData, const ModSessionInfo* session);
    int32_t (*onInput)(void* userData, const ModInputEvent* event);
    void (*onOverlay)(void* userData, const ModOverlayFrame* frame);
    int32_t (*targetFilter)(void* userData, const ModEntityRecord* entity);
    int32_t (*visibilityFilter)(void* userData, const ModEntityRecord* entity);
    int32_t (*onOutgoingRequest)(void* userData, const uint8_t* data, uint32_t size);
} ModInfo;

typedef int32_t (*QuarrixModQueryFunction)(uint32_t api, ModInfo* info);

#if defined(_WIN32)
#define QUARRIX_MOD_EXPORT __declspec(dllexport)
#else
#define QUARRIX_MOD_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

/* The layout, checked wherever this header is compiled. */
#ifdef __cplusplus
#include <cstddef>
#define QUARRIX_MOD_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#include <stddef.h>
#define QUARRIX_MOD_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

QUARRIX_MOD_STATIC_ASSERT(sizeof(void*) == 8, "the mod interface is for 64-bit builds");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModInfo) == 152, "ModInfo");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInfo, userData) == 40, "ModInfo.userData");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInfo, initialize) == 48, "ModInfo.initialize");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInfo, onSessionEvent) == 64, "ModInfo.onSessionEvent");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInfo, onOverlay) == 120, "ModInfo.onOverlay");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInfo, onOutgoingRequest) == 144, "ModInfo.onOutgoingRequest");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModHostApi) == 232, "ModHostApi");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, context) == 16, "ModHostApi.context");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, Log) == 24, "ModHostApi.Log");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, ReadHelloKey) == 72, "ModHostApi.ReadHelloKey");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, ReadMovementDefaults) == 96, "ModHostApi.ReadMovementDefaults");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, OpenRelay) == 128, "ModHostApi.OpenRelay");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, DrawText) == 152, "ModHostApi.DrawText");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, FailSession) == 176, "ModHostApi.FailSession");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModHostApi, ConfigureMissileFuelCosts) == 224,
                          "ModHostApi.ConfigureMissileFuelCosts");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModSessionInfo) == 504, "ModSessionInfo");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModSessionInfo, serverHost) == 52, "ModSessionInfo.serverHost");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModSessionInfo, peerAddress) == 308, "ModSessionInfo.peerAddress");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModSessionInfo, mapName) == 372, "ModSessionInfo.mapName");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModSessionInfo, reserved) == 500, "ModSessionInfo.reserved");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModVehicleState) == 280, "ModVehicleState");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, sessionToken) == 24, "ModVehicleState.sessionToken");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, position) == 40, "ModVehicleState.position");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, health) == 100, "ModVehicleState.health");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, quantities) == 128, "ModVehicleState.quantities");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, actions) == 180, "ModVehicleState.actions");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleState, mapExtentX) == 268, "ModVehicleState.mapExtentX");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModEntityRecord) == 72, "ModEntityRecord");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModEntityRecord, position) == 24, "ModEntityRecord.position");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModEntityRecord, entityWord) == 68, "ModEntityRecord.entityWord");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModInputEvent) == 56, "ModInputEvent");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInputEvent, time) == 24, "ModInputEvent.time");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModInputEvent, key) == 48, "ModInputEvent.key");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModOverlayFrame) == 32, "ModOverlayFrame");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOverlayFrame, time) == 16, "ModOverlayFrame.time");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOverlayFrame, targetId) == 24, "ModOverlayFrame.targetId");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModTraceResult) == 40, "ModTraceResult");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModTraceResult, fraction) == 36, "ModTraceResult.fraction");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModOwnerUpdate) == 304, "ModOwnerUpdate");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOwnerUpdate, vehicle) == 24, "ModOwnerUpdate.vehicle");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModVehicleTuning) == 160, "ModVehicleTuning");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModVehicleTuning, density) == 136, "ModVehicleTuning.density");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModSupportJet) == 28, "ModSupportJet");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModMovementTuning) == 784, "ModMovementTuning");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModMovementTuning, scout) == 168, "ModMovementTuning.scout");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModMovementTuning, jets) == 328, "ModMovementTuning.jets");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModMovementTuning, factorA) == 776, "ModMovementTuning.factorA");
QUARRIX_MOD_STATIC_ASSERT(sizeof(ModOwnerPolicy) == 96, "ModOwnerPolicy");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOwnerPolicy, position) == 28, "ModOwnerPolicy.position");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOwnerPolicy, energy) == 76, "ModOwnerPolicy.energy");
QUARRIX_MOD_STATIC_ASSERT(offsetof(ModOwnerPolicy, dockTarget) == 92, "ModOwnerPolicy.dockTarget");

#endif /* QUARRIX_MODS_MOD_API_H */
