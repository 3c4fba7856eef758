// Registers the reference records and the attachment records with the keyed unarchiver, and
// names the classes a received record archive may build. The application calls it once at
// start-up; tests call it in their set-up (registering twice is harmless).
//
//   registerReferenceArchiveClasses();
//   auto record = KeyedUnarchiver::unarchivedObject(bytes, referenceArchiveClassAllowList());
#pragma once

#include "platform/foundation/keyed_archive.h"

namespace ledrix {

void registerReferenceArchiveClasses();
// The record classes of this module.
const platform::ArchiveClassAllowList& referenceArchiveClassAllowList();

} // namespace ledrix
