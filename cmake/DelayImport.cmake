# Delay-import libraries for the Windows DLLs that are not KnownDLLs: the program's import
# table names none of them, and each is loaded by the first call into it, after the program
# has limited the DLL search to the system folder (Windows would otherwise look in the
# program's own folder first). zorn_delay_import(winhttp winhttp.dll) makes the target
# delay::winhttp from MinGW's import library libwinhttp.a: one .def of its functions, then
# dlltool --output-delaylib. The delay-load helper comes with MinGW's runtime (libmingwex).
function(zorn_delay_import lib dll)
  find_library(ZORN_IMPORT_LIB_${lib} NAMES lib${lib}.a REQUIRED)
  set(nm ${ZORN_MINGW_TRIPLE}-nm)
  set(dlltool ${ZORN_MINGW_TRIPLE}-dlltool)
  set(dir ${CMAKE_BINARY_DIR}/delayimp)
  set(out ${dir}/lib${lib}_delay.a)
  add_library(delay::${lib} STATIC IMPORTED GLOBAL)
  set_target_properties(delay::${lib} PROPERTIES IMPORTED_LOCATION ${out})
  if(EXISTS ${out} AND NOT ${ZORN_IMPORT_LIB_${lib}} IS_NEWER_THAN ${out})
    return()  # made by an earlier configure; remaking it would relink every program
  endif()
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${nm} -g --defined-only ${ZORN_IMPORT_LIB_${lib}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # Functions have a thunk (T); i686 names carry a leading underscore and their @size.
  string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" thunks "${symbols}")
  set(def "LIBRARY ${dll}\nEXPORTS\n")
  foreach(line IN LISTS thunks)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    string(APPEND def "${name}\n")
  endforeach()
  file(WRITE ${dir}/${lib}.def "${def}")
  execute_process(COMMAND ${dlltool} --kill-at -d ${dir}/${lib}.def -D ${dll}
                          -y ${out}
                  WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
