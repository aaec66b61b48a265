#pragma once
#include "app/core/utils/text_controller.h"
