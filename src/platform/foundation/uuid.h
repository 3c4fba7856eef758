// New unique identifiers as upper-case text, the form the system stores as record and profile
// keys: "1B4E28BA-2FA1-41D2-883F-0016D3CCA427".
//
//   newUuidString()             random (version 4): names of scratch files and the like;
//   newTimeOrderedUuidString()  "0193F2A4-7C1E-7B3A-9D02-5E6F7A8B9C0D" (version 7): the first
//                               48 bits are the wall clock's milliseconds, the other 74 free
//                               bits random, so keys made later sort after earlier ones.
//
// Record keys are time-ordered: a table keyed by them takes new rows at the end of its key
// B-tree, where the pages are already in the cache, instead of on a random page of the whole
// tree (a large import otherwise reads a page back from the file for nearly every row once the
// tree outgrows the cache). 74 random bits keep keys made on different devices apart.
#pragma once

#include <string>

namespace platform {

std::string newUuidString();
std::string newTimeOrderedUuidString();

} // namespace platform
