/*
 * Reads the text of a ".zemyo_version" section from a 64-bit ELF file. It loads the section
 * headers, then the section-name table, and searches that table for the name. Any failed read or
 * bound check yields an empty string.
 */
#include "platform/version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace platform {

std::string readFileVersion(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr eh {};
  if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh)) return {};
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return {};
  // Headers of another size, no sections, or a name-table index past the end mean the file is not
  // read further.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return {};
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  in.seekg(static_cast<std::streamoff>(eh.e_shoff));
  if (!in.read(reinterpret_cast<char*>(sections.data()), static_cast<std::streamsize>(sections.size() * sizeof(Elf64_Shdr))))
    return {};
  const auto& names = sections[eh.e_shstrndx];
  // The name table is capped at 1 MiB before a buffer of its size is allocated.
  if (names.sh_size > (1u << 20)) return {};
  std::string nameTable(names.sh_size, '\0');
  in.seekg(static_cast<std::streamoff>(names.sh_offset));
  if (!in.read(nameTable.data(), static_cast<std::streamsize>(nameTable.size()))) return {};
  for (const auto& s : sections) {
    if (s.sh_name >= nameTable.size()) continue;
    if (std::strcmp(nameTable.c_str() + s.sh_name, ".zemyo_version") != 0) continue;
    if (s.sh_size == 0 || s.sh_size > 256) return {};
    std::string text(s.sh_size, '\0');
    in.seekg(static_cast<std::streamoff>(s.sh_offset));
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return {};
    // Only the text up to the first NUL byte is kept, so trailing padding is dropped.
    return std::string(text.c_str());
  }
  return {};
}

}  // namespace platform
