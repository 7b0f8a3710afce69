// The login ticket, the sign-in token and a password, followed through each
// route into the client: none of them may be left in a block of freed memory
// (a growing buffer, a stream's buffer), where a crash dump or the next owner
// of the block would find them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "app/launcher_ticket.h"
#include "app/options.h"
#include "base/secure_wipe.h"
#include "support/temp_dir.h"
#include "tests/app/checking_allocator.h"

namespace quarrix::client {
namespace {

// Static storage, so that the texts themselves are never a heap block.
constexpr std::string_view kTicket = "QXsecretTicketAbcdefgh_-";
constexpr std::string_view kTokenMark = "SignInTokenSecretMark";
constexpr std::string_view kPassword = "PasswordSecretMarkFromAConfigFile";

// A sign-in token as long as real ones are: well past any small first buffer.
std::string LongToken() {
    std::string token(kTokenMark);
    while (token.size() < 900) token += ".abcdefghijklmnopqrstuvwxyz0123456789";
    return token;
}

class OnePipeLine final : public TicketPipeEndpoint {
public:
    explicit OnePipeLine(const std::string& bytes) : bytes_(bytes) {}
    OpenResult Open(std::unique_ptr<TicketPipeChannel>& channel) override {
        channel = std::make_unique<Channel>(bytes_);
        return OpenResult::Opened;
    }

private:
    class Channel final : public TicketPipeChannel {
    public:
        explicit Channel(std::string_view bytes) : bytes_(bytes) {}
        bool BytesWaiting(std::size_t& count) override {
            count = bytes_.size();
            return true;
        }
        bool ReadByte(char& byte) override {
            if (bytes_.empty()) return false;
            byte = bytes_.front();
            bytes_.remove_prefix(1);
            return true;
        }
        bool WriteAcknowledgement() override { return true; }

    private:
        std::string_view bytes_;
    };
    const std::string& bytes_;
};

void WipeSecrets(GameOptions& options) {
    options.connect.password.Wipe();
    SecureWipe(options.launcher_token);
}

TEST(SecretMemoryTest, PipeLineWithASignInTokenLeavesNoCopyInFreedMemory) {
    const std::string written = std::string(kTicket) + " 1 " + LongToken() + "\n";
    OnePipeLine endpoint(written);
    GameOptions options;
    {
        test::SecretWatch watch({kTicket, kTokenMark});
        std::string line = ReadTicketPipeLine(endpoint, std::chrono::seconds(5));
        ApplyLauncherTicketLine(line, options);
        EXPECT_EQ(options.connect.password, kTicket);
        EXPECT_EQ(std::string_view(options.launcher_token).substr(0, kTokenMark.size()), kTokenMark);
        WipeSecrets(options);
        EXPECT_EQ(watch.FreedWithSecret(), std::vector<std::string>());
    }
}

TEST(SecretMemoryTest, StandardInputLineLeavesNoCopyInFreedMemory) {
    const std::string written = std::string(kTicket) + "\n";
    GameOptions options;
    {
        test::SecretWatch watch({kTicket});
        std::size_t next = 0;
        std::string line = ReadTicketLine([&](char& byte) {
            if (next == written.size()) return false;
            byte = written[next++];
            return true;
        });
        ApplyLauncherTicketLine(line, options);
        EXPECT_EQ(options.connect.password, kTicket);
        WipeSecrets(options);
        EXPECT_EQ(watch.FreedWithSecret(), std::vector<std::string>());
    }
}

TEST(SecretMemoryTest, ConfigFilePasswordLeavesNoCopyInFreedMemory) {
    test::TempDir dir;
    // A long line first and a long password, so that the buffers that take a
    // line and an item grow while the password is in them; the whole file
    // fits in the stream's buffer, which so holds it when the stream closes.
    std::string text = "# " + std::string(3000, '-') + "\n";
    text += "name player\npassword \"" + std::string(kPassword) + std::string(300, 'x') + "\" \nmap melee\n";
    test::WriteFile(dir / "client.cfg", text);
    const std::vector<std::string> arguments = {"--config", (dir / "client.cfg").string()};
    CommandLineOptions options;
    {
        test::SecretWatch watch({kPassword});
        ParseOptions(options, arguments);
        EXPECT_EQ(options.game.connect.password.Text().substr(0, kPassword.size()), kPassword);
        WipeSecrets(options.game);
        EXPECT_EQ(watch.FreedWithSecret(), std::vector<std::string>());
    }
}

}  // namespace
}  // namespace quarrix::client
