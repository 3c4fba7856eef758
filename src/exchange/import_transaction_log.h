// Old path of import_transaction_log.h, kept until the synchronisation sources include it by its
// folder.
#pragma once

#include "exchange/import/import_transaction_log.h"
