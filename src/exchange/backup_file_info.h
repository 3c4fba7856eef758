// Old path of backup_file_info.h, kept until the synchronisation sources include it by its folder.
#pragma once

#include "exchange/backup/backup_file_info.h"
