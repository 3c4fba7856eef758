// Old path of backuper.h, kept until the synchronisation sources include it by its folder.
#pragma once

#include "exchange/backup/backuper.h"
