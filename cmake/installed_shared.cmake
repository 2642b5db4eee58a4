# rbfilter_installed_shared(TARGET FROM NAME): the objects of the static library FROM again as
# the shared library TARGET that cmake --install puts in place, lib<NAME>.so, exported as
# rbfilter::<NAME>. Its soname carries the major and the minor version: while the version
# starts with 0, the C++ types may change between minor versions.
function(rbfilter_installed_shared target from name)
  add_library(${target} SHARED $<TARGET_OBJECTS:${from}>)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
