/*
 * Tests the check of a default server's address and port, and the reading of that pair from an
 * INI-style file. The first test runs a table of address and port texts through
 * CheckDefaultServer; an accepted case must keep the host unchanged and use the given port, or
 * 2627 when the port is empty. The second writes files into a temporary folder and reads them back
 * with ReadServerFile. A missing file, a bad port or a missing address gives no result.
 */
#include "app/default_server.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quarrix::client {
namespace {

TEST(DefaultServerTest, AddressAndPortChecks) {
    struct Case {
        std::string address, port;
        bool accepted;
        int expectedPort;
    };
    // The table marks the edges. 253 characters pass and 254 fail. Port 0, 65536, trailing text
    // and a minus sign fail, while 65535 and a leading plus pass. An empty address, colons,
    // underscores, a leading hyphen or dot, and non-ASCII bytes in the address all fail.
    const Case cases[] = {
        {"play.example.net", "", true, 2627},
        {"192.168.0.10", "2630", true, 2630},
        {std::string(253, 'a'), "", true, 2627},
        {std::string(254, 'a'), "", false, 0},
        {"", "2627", false, 0},
        {"::1", "", false, 0},
        {"my_server", "", false, 0},
        {"-server", "", false, 0},
        {".server", "", false, 0},
        {"s\xC3\xA9rver", "", false, 0},
        {"server", "0", false, 0},
        {"server", "65536", false, 0},
        {"server", "65535", true, 65535},
        {"server", "2627x", false, 0},
        {"server", "+2628", true, 2628},
        {"server", "-5", false, 0},
    };
    for (const Case& c : cases) {
        const std::optional<DefaultServer> server = CheckDefaultServer(c.address, c.port);
        EXPECT_EQ(server.has_value(), c.accepted) << c.address << " " << c.port;
        // Host and port are compared only when a value exists and was expected, so a wrongly
        // accepted case never dereferences an empty optional.
        if (server && c.accepted) {
            EXPECT_EQ(server->host, c.address);
            EXPECT_EQ(server->port, c.expectedPort);
        }
    }
}

TEST(DefaultServerTest, FileIsReadAsAProfileFile) {
    test::TempDir dir;
    EXPECT_FALSE(ReadServerFile(dir / "connect.ini"));

    // The [other] section's address must be ignored. The [Connect] section differs in case, ends
    // its lines with CRLF and pads key and value with spaces, yet must still give game.example.net
    // on 2629.
    test::WriteFile(dir / "connect.ini", "[other]\naddress=wrong.example\n\n[Connect]\r\n  Address =  game.example.net  \r\nPORT=2629\r\n");
    const std::optional<DefaultServer> server = ReadServerFile(dir / "connect.ini");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->host, "game.example.net");
    EXPECT_EQ(server->port, 2629);

    test::WriteFile(dir / "bad-port.ini", "[connect]\naddress=game.example.net\nport=70000\n");
    EXPECT_FALSE(ReadServerFile(dir / "bad-port.ini"));  // not the host with the default port

    test::WriteFile(dir / "no-address.ini", "[connect]\nport=2627\n");
    EXPECT_FALSE(ReadServerFile(dir / "no-address.ini"));
}

}  // namespace
}  // namespace quarrix::client
