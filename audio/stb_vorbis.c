/* The Ogg Vorbis decoder from Debian's libstb-dev, compiled once here for every
   build (the cross build has no stb library to link). Memory input only. */
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>
