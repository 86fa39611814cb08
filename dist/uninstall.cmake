# Removes what the last `cmake --install` of a build tree put in place, as
# listed in its install_manifest.txt, and the game's own folders once they
# are empty. Folders other packages share (share/icons, share/man) stay.
# The list leaves DESTDIR out, so give the same DESTDIR as to the install.
#   [DESTDIR=...] cmake -DMANIFEST=build/default/install_manifest.txt -P dist/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no ${MANIFEST}; install first")
endif()
file(READ "${MANIFEST}" listing)

# The list is walked line by line in quoted strings, never as a CMake list or
# a pattern: a ';', a bracket or a '*' in the prefix must not split, join or
# widen what is removed. Files first, then the folders they leave empty.
foreach(pass files folders)
  set(rest "${listing}")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    if(line STREQUAL "")
      continue()
    endif()
    set(file "$ENV{DESTDIR}${line}")
    if(pass STREQUAL "files")
      if((EXISTS "${file}" OR IS_SYMLINK "${file}") AND NOT IS_DIRECTORY "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
      endif()
      continue()
    endif()
    # Only folders named after the game are its own: lib/games/morvanta,
    # share/games/morvanta and its asset folders, share/doc/morvanta. rmdir
    # removes a folder only when it is empty, whatever its name holds, so
    # anything the player put there stays with its folders.
    get_filename_component(folder "${file}" DIRECTORY)
    while(folder MATCHES "/morvanta(/[^/]+)?$" AND IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
      if(NOT failed EQUAL 0)
        break()
      endif()
      message(STATUS "Removing ${folder}/")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endwhile()
endforeach()
