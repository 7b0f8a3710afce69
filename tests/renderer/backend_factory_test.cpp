/*
 * Tests how CreateBackend turns a renderer name and a warp flag into a BackendRequest for the
 * maker registered under a BackendKind, and what it throws when it refuses. The fixture registers
 * nullptr for all three kinds, which empties the registry and saves the previous makers in saved_.
 * Its destructor puts those makers back. RegisterAll then installs FakeMaker for every kind.
 * FakeMaker reports what it saw through the global g_maker, which the fixture resets before each
 * test.
 */
#include "renderer/backend_factory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/recording_backend.h"

namespace ge::renderer {
namespace {

using quarrix::test::RecordingBackend;

// What the fake makers saw, and how they answer.
struct MakerLog {
    // The last request FakeMaker received; it stays empty when the factory refused before calling
    // any maker.
    std::optional<BackendRequest> request;
    // When true, FakeMaker returns its backend with a false success flag, so the factory's failure
    // path runs.
    bool fail_initialisation = false;
    // Set only by ~ObservedBackend, so a test can see that the factory destroyed a backend that
    // failed to start.
    bool backend_destroyed = false;
};
// A global because FakeMaker is registered as a plain function and cannot carry state; the fixture
// constructor resets it to defaults.
MakerLog g_maker;

// A backend whose destruction the test can see.
class ObservedBackend final : public RecordingBackend {
public:
    using RecordingBackend::RecordingBackend;
    // Writes into g_maker, so g_maker must outlive every ObservedBackend.
    ~ObservedBackend() override { g_maker.backend_destroyed = true; }
};

// Records the request and builds a backend of the requested logical size. On the failing path it
// puts that backend into an error state first, so the factory has a last-error text to throw.
BackendStart FakeMaker(const BackendRequest& request) {
    g_maker.request = request;
    auto backend = std::make_unique<ObservedBackend>(request.logical_width, request.logical_height);
    if (g_maker.fail_initialisation) {
        backend->ResizeTarget(0, 0);  // leaves "invalid render target size (0x80070057)"
        return {std::move(backend), false};
    }
    return {std::move(backend), true};
}

class BackendFactory : public testing::Test {
protected:
    // Registering nullptr both clears each kind and returns what was there before, so every test
    // starts with no makers at all.
    BackendFactory() {
        g_maker = {};
        // saved_ is indexed by the enum's integer value, which stays inside the three-element
        // array only while these kinds convert to 0, 1 and 2.
        for (BackendKind kind : {BackendKind::D3d9, BackendKind::D3d11, BackendKind::D3d12Native}) {
            saved_[static_cast<int>(kind)] = RegisterBackendMaker(kind, nullptr);
        }
    }
    // Restores the saved makers so that registrations made outside this fixture survive the test.
    ~BackendFactory() override {
        for (BackendKind kind : {BackendKind::D3d9, BackendKind::D3d11, BackendKind::D3d12Native}) {
            RegisterBackendMaker(kind, saved_[static_cast<int>(kind)]);
        }
    }
    // Left uncalled by NamesABackendThatIsNotBuilt, so all three makers stay null there.
    static void RegisterAll() {
        for (BackendKind kind : {BackendKind::D3d9, BackendKind::D3d11, BackendKind::D3d12Native}) {
            RegisterBackendMaker(kind, FakeMaker);
        }
    }

    // Value-initialised to null makers until the constructor fills them.
    BackendMaker saved_[3] = {};
};

// Returns the text of the runtime_error thrown by CreateBackend, or "(no error)" when it
// succeeded; a successful backend is discarded at once. Other exception types are not caught and
// fail the test.
std::string CreateError(std::string_view renderer, bool warp) {
    try {
        CreateBackend(renderer, 640, 480, warp);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Names match exactly: a different case, a trailing space, or a missing hyphen is refused. Because
// request stays empty, both refusals are known to happen before any maker runs.
TEST_F(BackendFactory, RefusesOtherNamesAndWarpForDirect3D9BeforeMakingAnything) {
    RegisterAll();
    for (const char* name : {"D3D11", "d3d11 ", "", "d3d10", "opengl", "d3d12native"}) {
        EXPECT_EQ(CreateError(name, false), "Renderer must be d3d9, d3d11, d3d12 or d3d12-native") << name;
    }
    EXPECT_EQ(CreateError("d3d9", true), "--warp is available only for DirectX 11 and 12");
    EXPECT_FALSE(g_maker.request.has_value());
}

// With no RegisterAll every maker is null, so each valid name reaches the not-built error, which
// quotes the name.
TEST_F(BackendFactory, NamesABackendThatIsNotBuilt) {
    for (const char* name : {"d3d9", "d3d11", "d3d12", "d3d12-native"}) {
        EXPECT_EQ(CreateError(name, false), std::string("Renderer ") + name + " is not available in this build");
    }
    // The warp refusal still comes first.
    EXPECT_EQ(CreateError("d3d9", true), "--warp is available only for DirectX 11 and 12");
}

// "d3d12" asks for the D3d11 kind with d3d11_on_12 set, while "d3d12-native" asks for D3d12Native.
// The warp flag and the 800 x 600 size pass through unchanged.
TEST_F(BackendFactory, AsksEachKindForItsBackend) {
    RegisterAll();
    struct Case {
        const char* name;
        bool warp;
        BackendKind kind;
        bool d3d11_on_12;
    };
    const Case cases[] = {
        {"d3d11", false, BackendKind::D3d11, false},
        {"d3d12", true, BackendKind::D3d11, true},  // Direct3D 11 on a Direct3D 12 device
        {"d3d12-native", true, BackendKind::D3d12Native, false},
        {"d3d9", false, BackendKind::D3d9, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case so the checks below only see this case's request.
        g_maker.request.reset();
        std::unique_ptr<Backend> backend = CreateBackend(c.name, 800, 600, c.warp);
        ASSERT_NE(backend, nullptr) << c.name;
        EXPECT_EQ(backend->LogicalWidth(), 800u);
        ASSERT_TRUE(g_maker.request.has_value()) << c.name;
        EXPECT_EQ(g_maker.request->kind, c.kind) << c.name;
        EXPECT_EQ(g_maker.request->d3d11_on_12, c.d3d11_on_12) << c.name;
        EXPECT_EQ(g_maker.request->warp, c.warp) << c.name;
        EXPECT_EQ(g_maker.request->logical_width, 800u);
        EXPECT_EQ(g_maker.request->logical_height, 600u);
    }
}

// The factory throws the failed backend's own last error and destroys that backend rather than
// returning it.
TEST_F(BackendFactory, ThrowsTheLastErrorOfABackendThatFailsToInitialise) {
    RegisterAll();
    g_maker.fail_initialisation = true;
    EXPECT_EQ(CreateError("d3d11", false), "invalid render target size (0x80070057)");
    EXPECT_TRUE(g_maker.backend_destroyed);
}

// Uses no fixture, so it restores the original maker itself. The second call both checks the
// returned value and leaves the registry as it was.
TEST(BackendFactoryRegistry, ReturnsThePreviousMaker) {
    const BackendMaker original = RegisterBackendMaker(BackendKind::D3d9, FakeMaker);
    EXPECT_EQ(RegisterBackendMaker(BackendKind::D3d9, original), FakeMaker);
}

}  // namespace
}  // namespace ge::renderer
