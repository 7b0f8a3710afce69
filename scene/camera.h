#pragma once
// The camera record lives below the scene so that the physics' chase camera
// and the session's cameras can fill it; the scene projects through it.

#include "base/camera.h"
