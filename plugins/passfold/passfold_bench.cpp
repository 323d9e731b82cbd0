// Timings: our traditional crypt beside the system's crypt_r and OpenSSL's
// DES_fcrypt on the same inputs, and a whole request against a password
// file of 100,000 users beside the crypt alone, and a reload of that file.
// Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <crypt.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plugins/passfold/openssl_fcrypt.h"
#include "plugins/passfold/traditional_crypt.h"
#include "plugins/plugin_api.h"

namespace {

const char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const int file_users = 100000;

struct Input {
    std::string password, salt;
};

const std::vector<Input> &inputs()
{
    static std::vector<Input> list;
    if (list.empty()) {
        std::mt19937 random(4711);
        std::uniform_int_distribution<int> length(1, 10), character(33, 126), salt_index(0, 63);
        for (int n = 0; n < 256; n++) {
            Input input;
            for (int i = length(random); i > 0; i--)
                input.password += static_cast<char>(character(random));
            input.salt = {crypt_alphabet[salt_index(random)], crypt_alphabet[salt_index(random)]};
            list.push_back(input);
        }
    }
    return list;
}

void bm_traditional_crypt(benchmark::State &state)
{
    const auto &list = inputs();
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(traditional_crypt(input.password.c_str(), input.salt.c_str()));
    }
}

void bm_system_crypt_r(benchmark::State &state)
{
    const auto &list = inputs();
    static crypt_data data;
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(crypt_r(input.password.c_str(), input.salt.c_str(), &data));
    }
}

void bm_openssl_fcrypt(benchmark::State &state)
{
    const auto &list = inputs();
    char result[14];
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(openssl_fcrypt(input.password.c_str(), input.salt.c_str(), result, sizeof result));
    }
}

std::string password_path;
std::vector<std::string> user_names;

int PLUGIN_CALL ignore_reply(void *, const char *reply)
{
    benchmark::DoNotOptimize(reply);
    return 0;
}

int PLUGIN_CALL count_ok(void *cookie, const char *reply)
{
    if (strcmp(reply, PLUGIN_REPLY_OK) == 0)
        ++*static_cast<int *>(cookie);
    return 0;
}

// Writes the file of 100,000 users (password = user name, hashes from the
// system's crypt with varied salts) and loads it with a first request.
// Names like these, alike but for their digits, crowd into few buckets
// under the table's hash, so lookups here walk long chains.
void make_password_file()
{
    char pattern[] = "/tmp/passfold_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    password_path = std::string(pattern) + "/passwd";
    FILE *file = fopen(password_path.c_str(), "w");
    if (file == nullptr) {
        perror(password_path.c_str());
        exit(1);
    }
    static crypt_data data;
    for (int i = 0; i < file_users; i++) {
        std::string user = "user" + std::to_string(i);
        char salt[3] = {crypt_alphabet[i % 64], crypt_alphabet[(i / 64) % 64], '\0'};
        fprintf(file, "%s:%s:%d:%d:User %d:/home/%s\n", user.c_str(), crypt_r(user.c_str(), salt, &data), i, i, i,
                user.c_str());
        user_names.push_back(user);
    }
    fclose(file);
    Init(password_path.c_str());
    int accepted = 0;
    Authenticate(user_names[0].c_str(), user_names[0].c_str(), &accepted, count_ok);
    if (accepted != 1) {
        fprintf(stderr, "the first user of %s was refused\n", password_path.c_str());
        exit(1);
    }
}

// Requests for users picked at random, each with the right password.
void bm_authenticate_100000_users(benchmark::State &state)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pick(0, file_users - 1);
    std::vector<const char *> picked;
    for (int i = 0; i < 4096; i++)
        picked.push_back(user_names[pick(random)].c_str());
    size_t n = 0;
    for (auto _ : state) {
        const char *user = picked[n++ % picked.size()];
        Authenticate(user, user, nullptr, ignore_reply);
    }
}

// A request that finds the file's time changed: the whole file is read again.
void bm_reload_100000_users(benchmark::State &state)
{
    time_t modified = 1700000000;
    for (auto _ : state) {
        state.PauseTiming();
        struct utimbuf times = {modified, modified};
        modified ^= 1;
        utime(password_path.c_str(), &times);
        state.ResumeTiming();
        Authenticate(user_names[0].c_str(), user_names[0].c_str(), nullptr, ignore_reply);
    }
}

// Remembers each run's time per iteration, to print ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    }
};

void print_ratio(const RatioReporter &reporter, const char *what, const char *over)
{
    auto a = reporter.nanoseconds.find(what), b = reporter.nanoseconds.find(over);
    if (a != reporter.nanoseconds.end() && b != reporter.nanoseconds.end() && b->second > 0)
        printf("%-32s / %-24s = %6.2f\n", what, over, a->second / b->second);
}

} // namespace

BENCHMARK(bm_traditional_crypt);
BENCHMARK(bm_system_crypt_r);
BENCHMARK(bm_openssl_fcrypt);
BENCHMARK(bm_authenticate_100000_users);
BENCHMARK(bm_reload_100000_users)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    make_password_file();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nRatios of time per call:\n");
    print_ratio(reporter, "bm_traditional_crypt", "bm_system_crypt_r");
    print_ratio(reporter, "bm_traditional_crypt", "bm_openssl_fcrypt");
    print_ratio(reporter, "bm_authenticate_100000_users", "bm_traditional_crypt");
    print_ratio(reporter, "bm_reload_100000_users", "bm_authenticate_100000_users");
    unlink(password_path.c_str());
    rmdir(password_path.substr(0, password_path.rfind('/')).c_str());
    benchmark::Shutdown();
    return 0;
}
