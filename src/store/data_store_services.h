// The former name of store/data_store_hooks.h, kept only while the sync code still includes it by
// that name: new code includes store/data_store_hooks.h.
#pragma once

#include "store/data_store_hooks.h"
