// Old path of database_repair.h, kept until the synchronisation sources include it by its folder.
#pragma once

#include "exchange/backup/database_repair.h"
