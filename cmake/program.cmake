# The executable: main.cpp only composes the libraries.
add_executable(TolvaroPlayer ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(TolvaroPlayer PRIVATE tolvaro_app)
include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
