#include "platform/foundation/date.h"

// Date is all inline but for now(), which lives with the clock it reads.
