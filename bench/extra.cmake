# The XML benchmark times the document parser side by side with two common
# parsers on the same texts.
find_library(QVM_EXPAT_LIBRARY expat)
find_library(QVM_PUGIXML_LIBRARY pugixml)
if(TARGET xml_bench)
  if(QVM_EXPAT_LIBRARY AND QVM_PUGIXML_LIBRARY)
    target_link_libraries(xml_bench PRIVATE ${QVM_EXPAT_LIBRARY} ${QVM_PUGIXML_LIBRARY})
  else()
    message(STATUS "expat or pugixml not found: xml_bench skipped")
    set_target_properties(xml_bench PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endif()
# The database benchmark loads the resources of the built driver.so.
if(TARGET db_bench)
  target_compile_definitions(db_bench PRIVATE QVM_DRIVER_SO="$<TARGET_FILE:driver>")
  add_dependencies(db_bench driver)
endif()
# The model default pass benchmark reads the shipped DBCONFIG and lookup table.
if(TARGET db_defaults_bench)
  target_compile_definitions(db_defaults_bench PRIVATE QVM_DRIVER_SO="$<TARGET_FILE:driver>")
  add_dependencies(db_defaults_bench driver)
endif()
# The image-processing benchmark builds an install tree of the stand-ins.
if(TARGET tapir_bench)
  target_compile_definitions(tapir_bench PRIVATE QVM_DRIVER_SO="$<TARGET_FILE:driver>"
    QVM_PEER_IMAGEPROC="$<TARGET_FILE:imageproc>" QVM_PEER_RIMEXE="$<TARGET_FILE:rimexe>"
    QVM_PEER_SIMSCANNER="$<TARGET_FILE:simscanner>")
  add_dependencies(tapir_bench driver imageproc rimexe simscanner)
endif()
# The device benchmark loads the scripted device library of the tests, and the
# simulated scanner, into an install tree of its own, over a database of the
# built driver.so's resources.
if(TARGET dev_bench)
  target_compile_definitions(dev_bench PRIVATE QVM_DRIVER_SO="$<TARGET_FILE:driver>"
                                               QVM_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests/bin"
                                               QVM_PEER_SIMSCANNER="$<TARGET_FILE:simscanner>")
  add_dependencies(dev_bench driver qvmtestdevice simscanner)
endif()
# The device-configuration benchmark loads the resources of driver.so and
# the simulated model's inquiries from the source tree.
if(TARGET db_makexml_bench)
  target_compile_definitions(db_makexml_bench PRIVATE QVM_DRIVER_SO="$<TARGET_FILE:driver>"
    QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(db_makexml_bench driver)
endif()
