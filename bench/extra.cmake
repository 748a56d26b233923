# qvm_bench_peers(<benchmark> <library>...): links the benchmark with the
# outside libraries it times ours beside (bench/ only: never linked into
# driver.so or the libraries); without one of them the benchmark is skipped
# (left out of a merged program).
function(qvm_bench_peers bench)
  qvm_bench_program(program ${bench})
  if(NOT program)
    return()
  endif()
  set(libs)
  foreach(name IN LISTS ARGN)
    find_library(QVM_PEER_LIBRARY_${name} ${name})
    if(NOT QVM_PEER_LIBRARY_${name})
      message(STATUS "${name} not found: ${bench} skipped")
      if(program STREQUAL "benchmarks")
        set_property(GLOBAL APPEND PROPERTY QVM_BENCH_SKIPPED ${bench})
      else()
        set_target_properties(${bench} PROPERTIES EXCLUDE_FROM_ALL ON)
      endif()
      return()
    endif()
    list(APPEND libs ${QVM_PEER_LIBRARY_${name}})
  endforeach()
  target_link_libraries(${program} PRIVATE ${libs})
endfunction()
# The XML benchmark times the document parser side by side with two common
# parsers on the same texts.
qvm_bench_peers(xml_bench expat pugixml)
# The JSON benchmark times the reader beside cJSON.
qvm_bench_peers(json_bench cjson)
# qvm_bench_paths(<benchmark> <MACRO>=<target>...): the benchmark gets the
# file of each built target as the macro's text and is built after it.
function(qvm_bench_paths bench)
  qvm_bench_program(program ${bench})
  if(NOT program)
    return()
  endif()
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 macro)
    list(GET parts 1 target)
    target_compile_definitions(${program} PRIVATE ${macro}="$<TARGET_FILE:${target}>")
    add_dependencies(${program} ${target})
  endforeach()
endfunction()

# The database benchmarks load the resources of the built driver.so.
qvm_bench_paths(db_bench QVM_DRIVER_SO=driver)
qvm_bench_paths(db_defaults_bench QVM_DRIVER_SO=driver)
qvm_bench_paths(db_profile_bench QVM_DRIVER_SO=driver)
qvm_bench_paths(db_sort_bench QVM_DRIVER_SO=driver)
qvm_bench_paths(dev_data_bench QVM_DRIVER_SO=driver)
# The image-processing benchmark builds an install tree of the stand-ins.
qvm_bench_paths(tapir_bench QVM_DRIVER_SO=driver QVM_PEER_IMAGEPROC=imageproc QVM_PEER_RIMEXE=rimexe
                QVM_PEER_SIMSCANNER=simscanner)
# The device benchmark loads the scripted device library of the tests, and the
# simulated scanner, into an install tree of its own.
qvm_bench_paths(dev_bench QVM_DRIVER_SO=driver QVM_PEER_SIMSCANNER=simscanner)
qvm_bench_program(program dev_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests/bin")
  add_dependencies(${program} qvmtestdevice)
endif()
# The device-configuration benchmark reads the simulated model's inquiries
# from the source tree.
qvm_bench_paths(db_makexml_bench QVM_DRIVER_SO=driver)
qvm_bench_program(program db_makexml_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The session benchmark installs driver.so with the simulated scanner into a
# root of its own.
qvm_bench_paths(drv_session_bench QVM_DRIVER_SO=driver QVM_PEER_SIMSCANNER=simscanner)
# The compression benchmark times bzip2 at level 9 beside the block sort.
qvm_bench_peers(compress_bench bz2)
# The image benchmark installs the PDF/raster libraries for its PDF/raster cases.
qvm_bench_paths(image_bench QVM_PEER_PDFRAS_WRITER=pdfras_writer QVM_PEER_PDFRAS_READER=pdfras_reader)
# The rules benchmark configures the simulated model from the source tree.
qvm_bench_paths(rules_bench QVM_DRIVER_SO=driver)
qvm_bench_program(program rules_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The scan benchmark drives the installed driver with the simulated scanner
# and, when asked, the image-processing stand-in (in process or in its host
# program) and the driver-assistant stand-in.
qvm_bench_paths(scan_bench QVM_DRIVER_SO=driver QVM_PEER_SIMSCANNER=simscanner QVM_PEER_IMAGEPROC=imageproc
                QVM_PEER_RIMEXE=rimexe QVM_PEER_GUIDEPOST=guidepost)
# The transport benchmark reads pages from the stand-in USB library and the
# network stand-in.
qvm_bench_paths(transport_bench QVM_PEER_OPENUSB=openusb QVM_PEER_NETSCANNER=netscanner)
# The stamp benchmark runs on the printing model: the resources of the built
# driver.so and the model's inquiry from the source tree.
qvm_bench_paths(stamp_bench QVM_DRIVER_SO=driver)
qvm_bench_program(program stamp_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The TWAIN Direct benchmark runs tasks on the simulated model's database
# (inquiries from the source tree) and through an installed driver.so.
qvm_bench_paths(twaindirect_bench QVM_DRIVER_SO=driver QVM_PEER_SIMSCANNER=simscanner)
qvm_bench_program(program twaindirect_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The UI link benchmark plays the UI program over a bridge on a database of
# the built driver.so.
qvm_bench_paths(drv_ui_bench QVM_DRIVER_SO=driver)
# The UI report benchmark configures the simulated duplex model as the rule
# benchmark does.
qvm_bench_paths(drv_ui_reports_bench QVM_DRIVER_SO=driver)
qvm_bench_program(program drv_ui_reports_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The scanprobe benchmark runs the program installed beside driver.so with
# the simulated scanner (the install of its tests).
qvm_bench_paths(scanprobe_bench QVM_DRIVER_SO=driver QVM_PEER_SIMSCANNER=simscanner QVM_SCANPROBE=scanprobe)
qvm_bench_program(program scanprobe_bench)
if(program)
  target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/scanprobe)
endif()
# The monitor benchmark runs the udevadm stand-in of peers/usbtools.
qvm_bench_program(program disc_monitor_bench)
if(program)
  target_compile_definitions(${program} PRIVATE QVM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# Its snapshots read the installed model of the device-event stand-in.
qvm_bench_paths(disc_monitor_bench QVM_PEER_DEVICEEVENT=deviceevent)

# The driver-assistant link: a database over driver.so.
qvm_bench_paths(drv_assistant_bench QVM_DRIVER_SO=driver)
