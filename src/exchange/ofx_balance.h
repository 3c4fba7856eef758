// Old path of ofx_balance.h, kept until the synchronisation sources include it by its folder.
#pragma once

#include "exchange/import/ofx_balance.h"
