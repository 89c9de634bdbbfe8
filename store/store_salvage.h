#pragma once
// Carries the rows SQLite can still read out of a damaged database into a fresh store file of
// the same schema. A damaged page ends a table scan, so each table is read from both ends: the
// rows before and after the damage survive, those on the damaged page are lost.
#include <string>

namespace store {

// Copies every readable row of the store's tables from `damaged` into `fresh` (rows of the same
// key replace the template's). Returns the number of rows carried over, -1 when `fresh` could not
// be written. Logs a line per table that lost rows.
int salvageRows(const std::string& damaged, const std::string& fresh);

}  // namespace store
