#include "db/app_state.hpp"
