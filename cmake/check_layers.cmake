# Run by the build (cmake -P): fails when engine code includes Qt, app/ or ui/ headers.
# -DROOT=<source dir> -DFOLDERS=<engine folders, ';' as '|'> -DSTAMP=<file to touch>
string(REPLACE "|" ";" folders "${FOLDERS}")
set(problems "")
foreach(folder ${folders})
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp"
       "${ROOT}/${folder}/*.cc" "${ROOT}/${folder}/*.inc")
  foreach(file ${files})
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*[<\"](\\.\\./)*(app|ui)/" OR line MATCHES "#[ \t]*include[ \t]*<Q[A-Za-z]*(/|>)"
         OR line MATCHES "#[ \t]*include[ \t]*[<\"]Qt[A-Za-z]*/")
        file(RELATIVE_PATH rel "${ROOT}" "${file}")
        string(STRIP "${line}" line)
        list(APPEND problems "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "engine code must not include Qt, app/ or ui/ headers:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
