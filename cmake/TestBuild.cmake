# Build settings shared by every test program, applied to whole folders at
# once so that a new test target gets them without asking.
#
# Test code is compiled without optimisation in every build: that halves its
# compile time, which is most of the build, while the libraries under test
# keep the build's own flags. Sanitizers also see more of it unoptimised.
#
# Test files of one program are compiled as one unit: most of their cost is
# the same fixture and mock code instantiated again in every file. A target
# whose files cannot share a unit (two files defining the same name in an
# anonymous namespace) sets the target property MORVANTA_SEPARATE_FILES.

# Every program and library defined in `dir` and the folders below it.
function(morvanta_test_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    morvanta_test_targets_under(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(morvanta_tune_tests)
  foreach(dir ${ARGN})
    morvanta_test_targets_under(${dir} targets)
    foreach(t ${targets})
      target_compile_options(${t} PRIVATE -O0)
      get_target_property(type ${t} TYPE)
      get_target_property(separate ${t} MORVANTA_SEPARATE_FILES)
      if(type STREQUAL "EXECUTABLE" AND NOT separate)
        set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
        # In one unit every file is an included one, and GCC takes their
        # anonymous-namespace fixtures for types leaking out of a header.
        target_compile_options(${t} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      endif()
    endforeach()
  endforeach()
endfunction()
