# Compiler cache, warnings and sanitizers shared by every target.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(pelirow_options INTERFACE)
target_compile_options(pelirow_options INTERFACE -Wall -Wextra -Wpedantic
                                                 $<$<BOOL:${PELIROW_WERROR}>:-Werror>)
# g++ 12 at -O3 warns falsely about std::string concatenation (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(pelirow_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(pelirow_options INTERFACE PELIROW_MAKER_VID=${PELIROW_MAKER_VID}
                                                     PELIROW_VERSION="${PROJECT_VERSION}")
target_include_directories(pelirow_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(PELIROW_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(pelirow_options INTERFACE ${_san})
  target_link_options(pelirow_options INTERFACE ${_san})
endif()
