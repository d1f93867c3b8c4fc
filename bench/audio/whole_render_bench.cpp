// A whole `orvane render` of real modules, as a user runs it: process start,
// load and conversion, rendering and writing a 16-bit WAV file. Constant
// costs (tables, loading, decompression) show here, which render_bench's
// steady state hides. Timed in CPU seconds of the child process
// (x_realtime: seconds of audio written per CPU second).
//
//   whole_render_bench                                 every module
//   whole_render_bench --benchmark_filter=cuyo         one
//
// Modules: the demo modules in examples/ (always there) and the real songs
// of the shared reference set beside the checkout, when present; each is
// rendered for its first 20 seconds with default settings.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kSeconds = 20.0;

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Runs `orvane render INPUT OUTPUT --seconds 20`; false when it fails.
bool RenderOnce(const std::string& input, const std::string& output) {
  const std::string seconds = std::to_string(static_cast<int>(kSeconds));
  std::vector<std::string> words = {ORVANE_CLI, "render", input, output, "--seconds", seconds};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WholeRender(benchmark::State& state, const std::string& input, const std::string& output) {
  for (auto _ : state) {
    const double before = ChildCpuSeconds();
    if (!RenderOnce(input, output)) {
      state.SkipWithError(("orvane render failed on " + input).c_str());
      break;
    }
    state.SetIterationTime(ChildCpuSeconds() - before);
  }
  std::filesystem::remove(output);
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterFolder(const std::filesystem::path& dir, const std::vector<std::string>& extensions,
                    const std::filesystem::path& outDir) {
  std::error_code error;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    for (const std::string& ext : extensions) {
      if (entry.path().extension() == ext) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    const std::string name = "WholeRender/" + input.filename().string();
    const std::string output = (outDir / (input.stem().string() + ".wav")).string();
    benchmark::RegisterBenchmark(name.c_str(), [input, output](benchmark::State& state) {
      WholeRender(state, input.string(), output);
    })->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path outDir = std::filesystem::temp_directory_path() / ("whole_render_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(outDir);
  RegisterFolder(ORVANE_EXAMPLES_DIR, {".psm", ".j2b"}, outDir);
  RegisterFolder(ORVANE_SHARED_SONGS_DIR, {".it"}, outDir);
  benchmark::Initialize(&argc, argv);
  std::printf("Time = CPU time of one whole `orvane render --seconds %d` (16-bit WAV); x_realtime = audio seconds per CPU second\n",
              static_cast<int>(kSeconds));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(outDir, error);
  return 0;
}
