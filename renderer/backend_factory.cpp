/*
 * Turns a renderer name into a backend request, looks up the maker registered for that request's
 * kind, and returns the backend that maker built once its initialisation succeeded.
 * RegisterBackendMaker fills a fixed table with one slot per kind, and CreateBackend only reads
 * it. A kind whose library never registered a maker therefore fails as unavailable, not as an
 * unknown name.
 */
#include "renderer/backend_factory.h"

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ge::renderer {
namespace {

// A function-local static, so the table exists before any registration runs; all slots start null.
std::array<BackendMaker, 3>& Makers() {
    static std::array<BackendMaker, 3> makers{};
    return makers;
}

// The enumerator value is the index; at() throws std::out_of_range for any value outside the three
// slots.
std::size_t Slot(BackendKind kind) { return static_cast<std::size_t>(kind); }

std::optional<BackendRequest> RequestFor(std::string_view renderer) {
    BackendRequest request;
    if (renderer == "d3d12-native") {
        request.kind = BackendKind::D3d12Native;
    } else if (renderer == "d3d9") {
        request.kind = BackendKind::D3d9;
    } else if (renderer == "d3d11" || renderer == "d3d12") {
        request.kind = BackendKind::D3d11;
        // "d3d12" is served by the D3d11 maker with the 11-on-12 flag set; only "d3d12-native"
        // selects the D3d12Native slot.
        request.d3d11_on_12 = renderer == "d3d12";
    } else {
        return std::nullopt;
    }
    return request;
}

std::runtime_error Unavailable(std::string_view renderer) {
    return std::runtime_error("Renderer " + std::string(renderer) + " is not available in this build");
}

}  // namespace

BackendMaker RegisterBackendMaker(BackendKind kind, BackendMaker maker) {
    BackendMaker& slot = Makers().at(Slot(kind));
    // The old maker is copied before the overwrite so a caller can put it back later.
    const BackendMaker previous = slot;
    slot = maker;
    return previous;
}

std::unique_ptr<Backend> CreateBackend(std::string_view renderer, std::uint32_t logical_width,
                                       std::uint32_t logical_height, bool warp) {
    std::optional<BackendRequest> request = RequestFor(renderer);
    if (!request) throw std::runtime_error("Renderer must be d3d9, d3d11, d3d12 or d3d12-native");
    if (request->kind == BackendKind::D3d9 && warp) {
        throw std::runtime_error("--warp is available only for DirectX 11 and 12");
    }
    request->logical_width = logical_width;
    request->logical_height = logical_height;
    request->warp = warp;

    const BackendMaker maker = Makers().at(Slot(request->kind));
    if (maker == nullptr) throw Unavailable(renderer);
    BackendStart start = maker(*request);
    if (!start.backend) throw Unavailable(renderer);
    // The error text is copied before reset because it belongs to the backend; a null text becomes
    // an empty message.
    if (!start.initialized) {
        const char* text = start.backend->LastError();
        std::string error = text != nullptr ? text : "";
        start.backend.reset();
        throw std::runtime_error(error);
    }
    return std::move(start.backend);
}

}  // namespace ge::renderer
