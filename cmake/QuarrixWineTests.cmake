# What the Windows build compiles of the test programs and runs under Wine.
#
# Every portable test runs on the Linux build. Under Wine only two kinds of
# test earn their compile and their run:
#   - tests of Windows code: every *_win32 test source and the Direct3D test
#     folders are taken without being listed here;
#   - the tests listed below: portable tests that drive Windows code through a
#     portable interface (Winsock, CNG, files, processes, pipes), and tests of
#     exact results that must come out the same from the product's compiler
#     and runtime as from the Linux build.
# An entry is a test program (all of its sources) or one test source, relative
# to tests/. A test program's helper sources (those not named *_test.cpp) come
# with any of its tests. A program left without tests in the Windows build is
# still defined there but built only when asked for by name, and not run: a new
# portable test is Linux-only until it is listed here.
include_guard(GLOBAL)

set(QUARRIX_WINE_TESTS)
# quarrix_wine_test(<program or tests/ source> <reason>)
macro(quarrix_wine_test entry reason)
    list(APPEND QUARRIX_WINE_TESTS "${entry}")
endmacro()

quarrix_wine_test(app_tests                  "the client program, its entry, crash handler, log and launcher ticket pipe")
quarrix_wine_test(app_secret_tests           "secrets in memory under the Windows allocator and pipe")
quarrix_wine_test(app_viewer_tests           "the offline viewer's runs of the client and its report of loaded modules")
quarrix_wine_test(app/text_storage_test.cpp  "Windows file locks between two client processes")
quarrix_wine_test(audio/decoded_sample_test.cpp "Ogg Vorbis decoding, sample for sample")
quarrix_wine_test(audio/demo_sounds_test.cpp "the demo sounds decoded, sample for sample")
quarrix_wine_test(base_crypto_tests          "hashes, signatures and random numbers through CNG")
quarrix_wine_test(base_file_tests            "device names and regular files through CreateFileW")
quarrix_wine_test(base_number_text_tests     "number formatting on the Windows runtime")
quarrix_wine_test(base_protected_text_tests  "the text store's protected memory pages")
quarrix_wine_test(base_text_tests            "profile files read by GetPrivateProfileStringW, against the native twin's table")
quarrix_wine_test(base/frame_profiler_platform_test.cpp "the profile file's exclusive creation and the performance counter")
quarrix_wine_test(data/asset_file_test.cpp   "Windows file reads and memory mapping")
quarrix_wine_test(data/bitmap_library_test.cpp "exact bitmap pack checksums")
quarrix_wine_test(data/bitmap_test.cpp       "the bitmap codec, byte for byte")
quarrix_wine_test(data/crc32_test.cpp        "CRC-32 through the Windows build's zlib")
quarrix_wine_test(data/movement_tables_test.cpp "exact movement tables and their checksums")
quarrix_wine_test(data/palette_test.cpp      "the palette codec, byte for byte")
quarrix_wine_test(data/shape_test.cpp        "the shape codec with its floating-point fields")
quarrix_wine_test(data/zip_archive_test.cpp  "inflating archives through the Windows build's zlib")
quarrix_wine_test(data/map_downloads_test.cpp "the map cache's Windows file replacement")
quarrix_wine_test(data/static_geometry_test.cpp "the static geometry codec with its floating-point fields")
quarrix_wine_test(editor/map_editor_drafts_test.cpp "map drafts written and read back whole by the Windows runtime (bare line feeds)")
quarrix_wine_test(display_tests              "the frame timer, PNG writer and window messages of Windows")
quarrix_wine_test(lobby/json_test.cpp       "service replies' numbers read to the nearest double by the Windows runtime")
quarrix_wine_test(lobby/briefing_document_test.cpp "briefing links resolved alike on both systems, documents read from Windows files")
quarrix_wine_test(lobby/replay_browser_test.cpp "the replay folder listed through the Windows file system")
quarrix_wine_test(lobby/lobby_pages_reference_test.cpp "reference picture checksums of the lobby pages")
quarrix_wine_test(mods/mod_loading_test.cpp  "mod DLLs cross-built with mingw, loaded through LoadLibraryExW")
quarrix_wine_test(mods/relay_socket_test.cpp  "a mod DLL's relay socket over Winsock")
quarrix_wine_test(mods/relay/relay_protocol_test.cpp "relay tags through CNG against independently computed vectors")
quarrix_wine_test(mods/relay/relay_session_test.cpp "a session binding to the test relay peer over Winsock")
quarrix_wine_test(mods/relay/relay_match_test.cpp "a match through the relay over Winsock")
quarrix_wine_test(net/native_transport_test.cpp "UDP and TCP through Winsock")
quarrix_wine_test(net/stream_loss_test.cpp   "streams over Winsock to a loopback peer")
quarrix_wine_test(net/peer_process_test.cpp  "a peer process over Winsock")
quarrix_wine_test(net/game_server_test.cpp   "a game against the test game server over Winsock")
quarrix_wine_test(protocol_tests             "bit codecs and floating-point quantizers, bit for bit")
quarrix_wine_test(physics_tests              "exact physics values and golden determinism hashes")
quarrix_wine_test(physics_drive_tests        "the golden drive of the demo tank over the demo map")
quarrix_wine_test(physics_unoptimised_tests  "optimised and unoptimised physics agree on the product's compiler")
quarrix_wine_test(session/local_movement_test.cpp "the golden trace of a predicted demo drive")
quarrix_wine_test(ui/canvas_test.cpp         "exact canvas pixels")
quarrix_wine_test(ui/canvas_pictures_test.cpp "exact canvas pixels")
quarrix_wine_test(ui/canvas_reference_test.cpp "reference picture checksums")
quarrix_wine_test(ui/canvas_text_test.cpp    "exact text pixels")
quarrix_wine_test(ui/palette_mip_tables_test.cpp "the program's embedded palette mip tables")
quarrix_wine_test(ui/reference_scenes_test.cpp "reference picture checksums")
quarrix_wine_test(ui/diagnostic_widgets_test.cpp "reference picture checksums")
quarrix_wine_test(ui/observer_overlay_test.cpp "reference picture checksums")
quarrix_wine_test(ui/target_overlay_test.cpp "exact target overlay pixels")
quarrix_wine_test(update_tests               "update downloads, installs and feed signatures: WinHTTP, files and CNG")

# quarrix_wine_test_sources(<out> <program> <sources...>): the sources of a
# test program that the Windows build compiles (empty: none of its tests).
function(quarrix_wine_test_sources out program)
    if(program IN_LIST QUARRIX_WINE_TESTS)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(tests)
    set(helpers)
    foreach(src IN LISTS ARGN)
        get_filename_component(abs "${src}" ABSOLUTE)
        file(RELATIVE_PATH rel "${QUARRIX_ROOT}" "${abs}")
        file(RELATIVE_PATH in_tests "${QUARRIX_ROOT}/tests" "${abs}")
        quarrix_is_windows_source(is_win "${rel}")
        if(NOT src MATCHES "_test\\.cpp$")
            list(APPEND helpers "${src}")
        elseif(is_win OR in_tests IN_LIST QUARRIX_WINE_TESTS)
            list(APPEND tests "${src}")
        endif()
    endforeach()
    if(tests)
        set(${out} ${tests} ${helpers} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()
