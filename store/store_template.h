#pragma once
// The template from which a missing or broken database file is rebuilt: an SQLite 3 file, text
// encoding UTF-8, page size 4096, rollback journal, with the player's six tables and their first
// rows. The player itself never creates a table; the schema lives only here.
#include <cstdint>
#include <string>
#include <vector>

namespace store {

// The schema script the template is made from.
const char* schemaScript();

// The bytes of a ready database file (made once per process from the script).
const std::vector<std::uint8_t>& templateBytes();

}  // namespace store
