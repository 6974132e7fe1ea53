# SPDX-License-Identifier: MIT
# Run by ctest after the tests (CTestCustom.cmake): why each test that skipped did so, which ctest's
# own summary leaves out. cmake -DNOTES=DIR -P skipped.cmake; a script test leaves its reason there.
file(GLOB notes LIST_DIRECTORIES false "${NOTES}/*")
foreach(note IN LISTS notes)
  get_filename_component(name "${note}" NAME)
  file(STRINGS "${note}" reason LIMIT_COUNT 1)
  message(STATUS "${name} skipped: ${reason}")
endforeach()
