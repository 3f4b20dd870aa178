#pragma once
// The standard descriptors at process start. A descriptor among 0 to 2 that
// is closed would go to the next file the program opens (a trace file, a
// database), and what is meant for that stream would land in the file. So
// each closed one gets /dev/null before anything else is opened, and is
// remembered as closed: such a stream cannot carry messages (SetMode fails).
namespace plat::linux_impl {

void ReserveStandardDescriptors();

}  // namespace plat::linux_impl
