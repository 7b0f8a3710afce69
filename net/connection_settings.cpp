#include "net/connection_settings.h"
