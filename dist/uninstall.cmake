# Removes what the last `cmake --install` of a build tree put in place, as
# listed in its install_manifest.txt, and the game's own folders once they
# are empty. Folders other packages share (share/icons, share/man) stay.
# The list leaves DESTDIR out, so give the same DESTDIR as to the install.
#   [DESTDIR=...] cmake -DMANIFEST=build/default/install_manifest.txt -P dist/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no ${MANIFEST}; install first")
endif()
file(STRINGS "${MANIFEST}" files)
set(folders)
foreach(file ${files})
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
# Only folders named after the game are its own: lib/games/morvanta,
# share/games/morvanta and its asset folders, share/doc/morvanta.
foreach(folder ${folders})
  while(folder MATCHES "/morvanta(/[^/]+)?$" AND IS_DIRECTORY "${folder}")
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(left)
      break()
    endif()
    message(STATUS "Removing ${folder}/")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
