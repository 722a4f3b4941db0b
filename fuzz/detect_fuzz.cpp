// Runs format detection over arbitrary file content: content sniffing of an extensionless
// file (container probes, the head, the HDF5 probe, the ordered head tests and the text
// tail) and detection by name through the extension arms that ask content tests or open
// the file themselves (.dot, .stc, .vsd). Every input must end in a format tag or an error
// without faults or unbounded work.
//
// The bytes go to one file in a private 0700 directory made once per process; every name
// that detection is asked about is a hard link to that file, so one write per input serves
// them all.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "detect.hpp"
#include "detect_content.hpp"

namespace {

// Extensions that run the content arms and the file-opening arms of detection by name.
// Arms whose head tests all reappear among the head tests of content sniffing and that end
// in content sniffing (.geo, .info, .e) are left out: they would only repeat that work.
constexpr const char* kArmExtensions[] = {
    "xml", "json", "yaml", "gml", "geojson", "rss", "ifc", "vcf", "dcm",
    "asc", "dat",  "sch",  "nc",  "key",     "map", "msg", "dot", "stc", "vsd",
};

struct FuzzFiles {
  std::string dir;
  std::string bare;                 // extensionless: content sniffing only
  std::vector<std::string> named;   // one hard link per extension arm
};

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

void remove_files(const FuzzFiles& files) {
  for (const std::string& p : files.named) ::unlink(p.c_str());
  ::unlink(files.bare.c_str());
  ::rmdir(files.dir.c_str());
}

const FuzzFiles& fuzz_files() {
  static const FuzzFiles* files = [] {
    auto* f = new FuzzFiles;
    char templ[] = "/tmp/lq_detect_fuzz.XXXXXX";
    // mkdtemp creates the directory with mode 0700.
    if (::mkdtemp(templ) == nullptr) die("mkdtemp");
    f->dir = templ;
    f->bare = f->dir + "/input";
    const int fd = ::open(f->bare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) die("open");
    ::close(fd);
    for (const char* ext : kArmExtensions) {
      std::string name = f->dir + "/x." + ext;
      if (::link(f->bare.c_str(), name.c_str()) != 0) die("link");
      f->named.push_back(std::move(name));
    }
    static const FuzzFiles* to_remove = f;
    std::atexit([] { remove_files(*to_remove); });
    return f;
  }();
  return *files;
}

void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) die("open");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) die("write");
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) die("close");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzFiles& files = fuzz_files();
  write_input(files.bare, data, size);
  (void)lq::sniff_format(files.bare);
  for (const std::string& name : files.named) (void)lq::detect_format(name);
  return 0;
}
