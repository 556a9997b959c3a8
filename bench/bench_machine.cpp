// The whole machine against the bare core: runs kavor-headless and
// bench_workload (both beside this program) in turn, and prints each one's
// emulated MHz and the machine's over the core's.
//
// Usage: bench_machine [--rounds N] [--frames N] [--armed]
//
// Each round runs the bare core (the workload over a flat bus), then the
// machine at the monitor's prompt, then the machine in a BASIC loop, and with
// --armed the BASIC loop again with a breakpoint that is never reached and
// with a watch on a range that is never touched. A run is timed as a whole
// process by the processor time the system charges it (user and system), so
// that other work on the host counts little. The core's MHz divides the
// cycles the workload ran by its time; the machine's, the frames' cycles
// (20000 each). The ratios are taken round by round, from runs made one
// after the other, and their medians printed: the machine's MHz of a round
// over the core's of the same round, an armed run's over the unarmed BASIC
// loop's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

std::string Dir;  // where this program and the two it runs live

// Runs argv with standard output into out (a file), standard error and
// input to /dev/null; returns the processor seconds it took, or -1 when it
// failed.
double RunTimed(const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_RDWR);
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || file < 0) _exit(126);
    dup2(null, 0);
    dup2(file, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
  }
  return text;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_machine: %s\n", what.c_str());
  std::exit(1);
}

// One kind of run of the machine and its figures.
struct TMachineRun {
  const char* Name;
  std::vector<std::string> Extra;  // arguments after --frames N
  std::vector<double> Mhz, OfCore, OfBasic;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  long frames = 20000;
  bool armed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--frames" && i + 1 < argc) {
      frames = std::atol(argv[++i]);
    } else if (arg == "--armed") {
      armed = true;
    } else {
      std::fprintf(stderr, "usage: bench_machine [--rounds N] [--frames N] [--armed]\n");
      return 2;
    }
  }
  if (rounds < 1 || frames < 100) Fail("--rounds needs 1 or more, --frames 100 or more");
  Dir = argv[0];
  const size_t slash = Dir.rfind('/');
  Dir = slash == std::string::npos ? "." : Dir.substr(0, slash);
  const std::string headless = Dir + "/kavor-headless", workload = Dir + "/bench_workload";
  char outTemplate[] = "/tmp/bench_machine-XXXXXX";
  const int outFd = mkstemp(outTemplate);
  if (outFd < 0) Fail("cannot make a temporary file");
  close(outFd);
  const std::string out = outTemplate;

  // A loop that BASIC runs until the end: a counter and a jump back.
  const std::string basic = "BASIC\n10 K=K+1\n20 GOTO 10\nRUN\n";
  std::vector<TMachineRun> runs = {
      {"machine, monitor's prompt", {}, {}, {}, {}},
      {"machine, BASIC loop", {"--type", basic}, {}, {}, {}},
  };
  if (armed) {
    // $2000 is the port that reads 0: no instruction runs there. The range is
    // memory neither the firmware nor the program touches.
    runs.push_back({"BASIC, a breakpoint never reached", {"--type", basic, "--break", "2000"}, {}, {}, {}});
    runs.push_back({"BASIC, a watch on $8000-$8FFF", {"--type", basic, "--watch", "8000-8FFF"}, {}, {}, {}});
  }
  std::vector<double> coreMhz;
  for (int round = 0; round < rounds; ++round) {
    const double coreSeconds = RunTimed({workload, "--timed-only"}, out);
    const std::string text = ReadText(out);
    const char* key = "cycles (timed, exit loop included)";
    const size_t at = text.find(key);
    if (coreSeconds <= 0 || at == std::string::npos) Fail("bench_workload did not run");
    const double cycles = std::atof(text.c_str() + at + std::strlen(key));
    const double core = cycles / coreSeconds / 1e6;
    coreMhz.push_back(core);
    double basicMhz = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      TMachineRun& run = runs[i];
      std::vector<std::string> args = {headless, "--frames", std::to_string(frames)};
      args.insert(args.end(), run.Extra.begin(), run.Extra.end());
      const double seconds = RunTimed(args, out);
      if (seconds <= 0) Fail(std::string("kavor-headless did not run: ") + run.Name);
      const double mhz = double(frames) * 20000 / seconds / 1e6;
      if (i == 1) basicMhz = mhz;
      run.Mhz.push_back(mhz);
      run.OfCore.push_back(mhz / core);
      if (i >= 2) run.OfBasic.push_back(mhz / basicMhz);
    }
  }
  std::remove(out.c_str());

  std::printf("%d rounds, %ld frames a machine run; medians\n", rounds, frames);
  std::printf("%-36s %9s %9s %9s\n", "", "MHz", "of core", "of BASIC");
  std::printf("%-36s %9.1f\n", "bare core (bench_workload)", Median(coreMhz));
  for (size_t i = 0; i < runs.size(); ++i) {
    const TMachineRun& run = runs[i];
    std::printf("%-36s %9.1f %9.3f", run.Name, Median(run.Mhz), Median(run.OfCore));
    if (i >= 2) std::printf(" %9.3f", Median(run.OfBasic));
    std::printf("\n");
  }
  return 0;
}
