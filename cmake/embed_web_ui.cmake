# Writes OUTPUT: a C++ source carrying the bytes of INPUT (the web page) as an
# array, or an empty page marker when INPUT does not exist. Run with cmake -P.
# TEXTS (the page's texts in both languages, a JSON file) replaces the page's
# placeholder "@PAGE_TEXTS@", so the served page stays one self-contained file.
if(EXISTS "${INPUT}")
  set(_source "${INPUT}")
  if(DEFINED TEXTS AND EXISTS "${TEXTS}")
    file(READ "${INPUT}" _page)
    file(READ "${TEXTS}" _texts)
    # The texts sit inside a <script> element: no "</" may end it early.
    string(FIND "${_texts}" "</" _close)
    if(NOT _close EQUAL -1)
      message(FATAL_ERROR "${TEXTS} holds \"</\", which would end the page's script")
    endif()
    string(REPLACE "\"@PAGE_TEXTS@\"" "${_texts}" _page "${_page}")
    # PROFILES: the environmental profiles; the page lists their names.
    set(_names "[]")
    if(DEFINED PROFILES AND EXISTS "${PROFILES}")
      file(READ "${PROFILES}" _profiles)
      string(JSON _count LENGTH "${_profiles}")
      set(_names "")
      if(_count GREATER 0)
        math(EXPR _last "${_count} - 1")
        foreach(_i RANGE ${_last})
          string(JSON _name GET "${_profiles}" ${_i} name)
          string(REPLACE "\\" "\\\\" _name "${_name}")
          string(REPLACE "\"" "\\\"" _name "${_name}")
          string(REPLACE "</" "<\\/" _name "${_name}")
          list(APPEND _names "\"${_name}\"")
        endforeach()
      endif()
      list(JOIN _names ", " _names)
      set(_names "[${_names}]")
    endif()
    string(REPLACE "\"@ENV_PROFILES@\"" "${_names}" _page "${_page}")
    set(_source "${OUTPUT}.page")
    file(WRITE "${_source}" "${_page}")
  endif()
  file(READ "${_source}" _hex HEX)
  string(LENGTH "${_hex}" _hex_len)
  math(EXPR _size "${_hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
  # Sixteen bytes a line keeps the generated file readable in a diff tool.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " _bytes "${_bytes}")
  set(_present true)
else()
  set(_bytes "0x00,")
  set(_size 0)
  set(_present false)
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from web/index.html at build time; do not edit.
#include <cstddef>

namespace ondrava::embedded {
extern const bool kWebUiPresent = ${_present};
extern const std::size_t kWebUiSize = ${_size};
extern const unsigned char kWebUiBytes[] = {
    ${_bytes}};
}  // namespace ondrava::embedded
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
