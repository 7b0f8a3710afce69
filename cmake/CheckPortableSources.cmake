# cmake -DFILES=a|b|c -DSTAMP=file -P CheckPortableSources.cmake
# Fails when a portable source includes a Windows header.
string(REPLACE "|" ";" files "${FILES}")
set(windows_headers
    "windows|windef|winbase|winuser|wingdi|winnt|winerror|winsock|winsock2|ws2tcpip|ws2def|mswsock|iphlpapi"
    "|d3d9|d3d9types|d3d11|d3d11_[0-9]|d3d11on12|d3d12|d3d12sdklayers|d3dcompiler|d3dcommon|dxgi|dxgi1_[0-9]|dxgidebug"
    "|xaudio2|xaudio2fx|x3daudio|mmdeviceapi|audioclient|winhttp|wininet|bcrypt|ncrypt|wincrypt|dpapi"
    "|dbghelp|minidumpapiset|dinput|wincodec|shlobj|shobjidl|shellapi|shlwapi|objbase|combaseapi|ole2|oleauto"
    "|propkey|propvarutil|propsys|processthreadsapi|synchapi|fileapi|handleapi|libloaderapi|errhandlingapi"
    "|namedpipeapi|memoryapi|sysinfoapi|profileapi|timeapi|mmsystem|commctrl|comdef|wrl|wrl/client|unknwn|initguid")
string(JOIN "" alternatives ${windows_headers})
set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})(\\.h)?[>\"]")
set(bad)
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        string(TOLOWER "${line}" lower)
        if(lower MATCHES "${pattern}")
            list(APPEND bad "${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(bad)
    string(JOIN "\n  " text ${bad})
    message(FATAL_ERROR "Portable sources include Windows headers (move this code into a *_win32 file):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
