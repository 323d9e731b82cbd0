// Timings: our traditional crypt beside the system's crypt_r and OpenSSL's
// DES_fcrypt on the same inputs; each of the other forms passfold computes
// itself ($apr1$, {SHA}, bcrypt, sha-crypt) beside libxcrypt's and, for
// htpasswd's forms, APR-util's; requests against a password file of
// 100,000 users (user0 ... user99999): accepted, refused for a wrong
// password and refused for an unknown name, and the two refusals against a
// file of htpasswd's MD5 form; in a sha512crypt file of the default cost
// with one user of ten times the rounds, the refusal of an unknown name
// beside the refusals of a user of each cost, which the dummy hash cannot
// make alike; the one file-status query each request makes; and a reload
// of the large file. The repetitions run interleaved;
// at the end each figure is printed as the median of its repetitions, with
// their range, each repetition's ratio taken within that repetition.
// Also prints the memory the loaded file takes per user.
#include <benchmark/benchmark.h>

#include <crypt.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <apr_md5.h>
#include <apr_sha1.h>

#include "bench/openssl_fcrypt.h"
#include "plugins/passfold/password_forms.h"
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

// The settings of the other forms, each at the cost its tool writes by
// default but bcrypt's, kept at 5 (htpasswd writes 5, mkpasswd 5 too).
const char apr1_setting[] = "$apr1$r31.....$";
const char bcrypt_setting[] = "$2b$05$abcdefghijklmnopqrstuu";
const char sha256_setting[] = "$5$saltstringsaltst";
const char sha512_setting[] = "$6$saltstringsaltst";

void our_form(benchmark::State &state, const char *setting)
{
    const auto &list = inputs();
    char result[password_form_size];
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(password_form_hash(input.password.c_str(), setting, result, sizeof result));
    }
}

void system_form(benchmark::State &state, const char *setting)
{
    const auto &list = inputs();
    static crypt_data data;
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(crypt_r(input.password.c_str(), setting, &data));
    }
}

void bm_our_apr1(benchmark::State &state)
{
    our_form(state, apr1_setting);
}
void bm_system_apr1(benchmark::State &state)
{
    // libxcrypt's "$1$" is the same algorithm under another tag.
    system_form(state, "$1$r31.....$");
}
void bm_apr_apr1(benchmark::State &state)
{
    const auto &list = inputs();
    char result[120];
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        benchmark::DoNotOptimize(apr_md5_encode(input.password.c_str(), apr1_setting, result, sizeof result));
    }
}
void bm_our_sha1(benchmark::State &state)
{
    our_form(state, "{SHA}");
}
void bm_apr_sha1(benchmark::State &state)
{
    const auto &list = inputs();
    char result[64];
    size_t n = 0;
    for (auto _ : state) {
        const Input &input = list[n++ % list.size()];
        apr_sha1_base64(input.password.c_str(), static_cast<int>(input.password.size()), result);
        benchmark::DoNotOptimize(result);
    }
}
void bm_our_bcrypt(benchmark::State &state)
{
    our_form(state, bcrypt_setting);
}
void bm_system_bcrypt(benchmark::State &state)
{
    system_form(state, bcrypt_setting);
}
void bm_our_sha256(benchmark::State &state)
{
    our_form(state, sha256_setting);
}
void bm_system_sha256(benchmark::State &state)
{
    system_form(state, sha256_setting);
}
void bm_our_sha512(benchmark::State &state)
{
    our_form(state, sha512_setting);
}
void bm_system_sha512(benchmark::State &state)
{
    system_form(state, sha512_setting);
}

std::string password_path;
std::vector<std::string> user_names;
// A small file of htpasswd's MD5 form ("$apr1$"), checked by APR-util.
std::string apr1_path;
const int apr1_users = 1000;
// The file of mixed costs: this many sha512crypt users, the last of ten
// times the rounds of the rest.
std::string mixed_path;
const int mixed_users = 20;
double bytes_per_user = 0;

int PLUGIN_CALL ignore_reply(void *, const char *reply)
{
    benchmark::DoNotOptimize(reply);
    return 0;
}

int PLUGIN_CALL count_ok(void *cookie, const char *reply)
{
    if (strcmp(reply, plugin_reply_ok) == 0)
        ++*static_cast<int *>(cookie);
    return 0;
}

// Writes the file of 100,000 users (password = user name, hashes from the
// system's crypt with varied salts) and loads it with a first request.
// Names like these, alike but for their digits, crowd into few buckets
// under the table's hash: hundreds of names share a bucket.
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
    // Blocks in use, counting the large ones the allocator maps on their own.
    auto in_use = [] {
        struct mallinfo2 info = mallinfo2();
        return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
    };
    double before = in_use();
    Authenticate(user_names[0].c_str(), user_names[0].c_str(), &accepted, count_ok);
    bytes_per_user = (in_use() - before) / file_users;
    if (accepted != 1) {
        fprintf(stderr, "the first user of %s was refused\n", password_path.c_str());
        exit(1);
    }

    apr1_path = std::string(pattern) + "/apr1";
    file = fopen(apr1_path.c_str(), "w");
    if (file == nullptr) {
        perror(apr1_path.c_str());
        exit(1);
    }
    for (int i = 0; i < apr1_users; i++) {
        char salt[16], hash[120];
        snprintf(salt, sizeof salt, "$apr1$s%d$", i);
        if (apr_md5_encode(user_names[i].c_str(), salt, hash, sizeof hash) != APR_SUCCESS) {
            fprintf(stderr, "apr_md5_encode failed\n");
            exit(1);
        }
        fprintf(file, "%s:%s\n", user_names[i].c_str(), hash);
    }
    fclose(file);

    // sha512crypt users of the default 5000 rounds, and one of 50000.
    mixed_path = std::string(pattern) + "/mixed";
    file = fopen(mixed_path.c_str(), "w");
    if (file == nullptr) {
        perror(mixed_path.c_str());
        exit(1);
    }
    for (int i = 0; i < mixed_users; i++) {
        std::string setting = (i == mixed_users - 1 ? "$6$rounds=50000$s" : "$6$s") + std::to_string(i);
        const char *hash = crypt_r(user_names[i].c_str(), setting.c_str(), &data);
        if (hash == nullptr || hash[0] == '*') {
            fprintf(stderr, "crypt_r refused %s\n", setting.c_str());
            exit(1);
        }
        fprintf(file, "%s:%s\n", user_names[i].c_str(), hash);
    }
    fclose(file);
}

// Points the plug-in at a file and loads it before the timing starts.
void use_file(const std::string &path)
{
    Init(path.c_str());
    Authenticate("nobody", "nothing", nullptr, ignore_reply);
}

// Users picked at random, the same for every request benchmark.
const std::vector<const char *> &picked_users()
{
    static std::vector<const char *> picked;
    if (picked.empty()) {
        std::mt19937 random(99);
        std::uniform_int_distribution<int> pick(0, file_users - 1);
        for (int i = 0; i < 4096; i++)
            picked.push_back(user_names[pick(random)].c_str());
    }
    return picked;
}

// Requests for users picked at random, each with the right password.
void bm_authenticate_100000_users(benchmark::State &state)
{
    use_file(password_path);
    const auto &picked = picked_users();
    size_t n = 0;
    for (auto _ : state) {
        const char *user = picked[n++ % picked.size()];
        Authenticate(user, user, nullptr, ignore_reply);
    }
}

// The same users with a wrong password.
void bm_refuse_wrong_password(benchmark::State &state)
{
    use_file(password_path);
    const auto &picked = picked_users();
    size_t n = 0;
    for (auto _ : state) {
        const char *user = picked[n++ % picked.size()];
        Authenticate(user, "wrong", nullptr, ignore_reply);
    }
}

// Names that are not in the file, alike to those that are.
void bm_refuse_unknown_user(benchmark::State &state)
{
    use_file(password_path);
    std::vector<std::string> unknown;
    for (int i = 0; i < 4096; i++)
        unknown.push_back("user" + std::to_string(file_users + i * 7));
    size_t n = 0;
    for (auto _ : state) {
        const char *user = unknown[n++ % unknown.size()].c_str();
        Authenticate(user, user, nullptr, ignore_reply);
    }
}

// The same two refusals against the file of htpasswd's MD5 form.
void bm_refuse_wrong_password_apr1(benchmark::State &state)
{
    use_file(apr1_path);
    size_t n = 0;
    for (auto _ : state) {
        const char *user = user_names[n++ % apr1_users].c_str();
        Authenticate(user, "wrong", nullptr, ignore_reply);
    }
}

void bm_refuse_unknown_user_apr1(benchmark::State &state)
{
    use_file(apr1_path);
    size_t n = 0;
    for (auto _ : state) {
        const char *user = user_names[apr1_users + n++ % apr1_users].c_str();
        Authenticate(user, "wrong", nullptr, ignore_reply);
    }
}

// In the file of mixed costs: an unknown name, a user of the common cost
// and the one user of ten times the rounds, each with a wrong password.
void bm_refuse_unknown_user_mixed(benchmark::State &state)
{
    use_file(mixed_path);
    for (auto _ : state)
        Authenticate("nobody", "wrong", nullptr, ignore_reply);
}

void bm_refuse_common_cost_mixed(benchmark::State &state)
{
    use_file(mixed_path);
    for (auto _ : state)
        Authenticate(user_names[0].c_str(), "wrong", nullptr, ignore_reply);
}

void bm_refuse_rare_cost_mixed(benchmark::State &state)
{
    use_file(mixed_path);
    for (auto _ : state)
        Authenticate(user_names[mixed_users - 1].c_str(), "wrong", nullptr, ignore_reply);
}

// The file-status query every request makes.
void bm_file_status(benchmark::State &state)
{
    struct stat status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(password_path.c_str(), &status));
    }
}

// A request that finds the file's time changed: the whole file is read again.
void bm_reload_100000_users(benchmark::State &state)
{
    use_file(password_path);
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

// Remembers each repetition's time per iteration, to print figures at the end.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> nanoseconds;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.run_name.function_name].push_back(
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
        }
    }
    // One figure per repetition; empty when a benchmark did not run.
    std::vector<double> each(const char *name) const
    {
        auto found = nanoseconds.find(name);
        return found != nanoseconds.end() ? found->second : std::vector<double>();
    }
};

typedef double (*Combine)(double a, double b);

// Prints the median of the values with their range.
void print_figure(const char *what, std::vector<double> values, const char *unit)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    printf("%-58s %9.3f%s  [%.3f - %.3f] (%zu repetitions)\n", what, median, unit, values.front(), values.back(), n);
}

// Combines two benchmarks repetition by repetition.
std::vector<double> combine(const FigureReporter &reporter, const char *a, const char *b, Combine how)
{
    std::vector<double> first = reporter.each(a), second = reporter.each(b), result;
    for (size_t i = 0; i < first.size() && i < second.size(); i++)
        result.push_back(how(first[i], second[i]));
    return result;
}

double ratio(double a, double b)
{
    return a / b;
}

double difference(double a, double b)
{
    return a - b;
}

}  // namespace

BENCHMARK(bm_traditional_crypt);
BENCHMARK(bm_system_crypt_r);
BENCHMARK(bm_openssl_fcrypt);
BENCHMARK(bm_our_apr1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_system_apr1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_apr_apr1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_our_sha1);
BENCHMARK(bm_apr_sha1);
BENCHMARK(bm_our_bcrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_system_bcrypt)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_our_sha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_system_sha256)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_our_sha512)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_system_sha512)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_file_status);
BENCHMARK(bm_authenticate_100000_users);
BENCHMARK(bm_refuse_wrong_password);
BENCHMARK(bm_refuse_unknown_user);
BENCHMARK(bm_refuse_wrong_password_apr1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_refuse_unknown_user_apr1)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_refuse_unknown_user_mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_refuse_common_cost_mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_refuse_rare_cost_mixed)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_reload_100000_users)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Defaults that the command line may override: nine interleaved
    // repetitions, each short.
    std::vector<char *> arguments = {argv[0]};
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minimum_time[] = "--benchmark_min_time=0.1";
    arguments.insert(arguments.end(), {repetitions, interleaving, minimum_time});
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    make_password_file();
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\nMedians of the repetitions [range], ratios taken within each repetition:\n");
    print_figure("traditional_crypt / OpenSSL DES_fcrypt",
                 combine(reporter, "bm_traditional_crypt", "bm_openssl_fcrypt", ratio), "x");
    print_figure("traditional_crypt / libxcrypt crypt_r",
                 combine(reporter, "bm_traditional_crypt", "bm_system_crypt_r", ratio), "x");
    print_figure("$apr1$ (ours) / libxcrypt's $1$", combine(reporter, "bm_our_apr1", "bm_system_apr1", ratio), "x");
    print_figure("$apr1$ (ours) / APR-util apr_md5_encode", combine(reporter, "bm_our_apr1", "bm_apr_apr1", ratio),
                 "x");
    print_figure("{SHA} (ours) / APR-util apr_sha1_base64", combine(reporter, "bm_our_sha1", "bm_apr_sha1", ratio),
                 "x");
    print_figure("bcrypt $2b$05$ (ours) / libxcrypt", combine(reporter, "bm_our_bcrypt", "bm_system_bcrypt", ratio),
                 "x");
    print_figure("sha256crypt 5000 rounds (ours) / libxcrypt",
                 combine(reporter, "bm_our_sha256", "bm_system_sha256", ratio), "x");
    print_figure("sha512crypt 5000 rounds (ours) / libxcrypt",
                 combine(reporter, "bm_our_sha512", "bm_system_sha512", ratio), "x");
    std::vector<double> request = combine(reporter, "bm_authenticate_100000_users", "bm_file_status", difference);
    std::vector<double> fcrypt = reporter.each("bm_openssl_fcrypt");
    std::vector<double> request_ratio;
    for (size_t i = 0; i < request.size() && i < fcrypt.size(); i++)
        request_ratio.push_back(request[i] / fcrypt[i]);
    print_figure("(Authenticate, 100,000 users - its stat) / DES_fcrypt", request_ratio, "x");
    print_figure("the file-status query alone, ns", reporter.each("bm_file_status"), "");
    print_figure("Authenticate less traditional_crypt (stat, lookup), ns",
                 combine(reporter, "bm_authenticate_100000_users", "bm_traditional_crypt", difference), "");
    std::vector<double> reload = reporter.each("bm_reload_100000_users");
    for (double &r : reload)
        r /= 1e6;
    print_figure("reload of 100,000 users, ms", reload, "");
    print_figure("refusal: unknown user - known user, wrong password, ns",
                 combine(reporter, "bm_refuse_unknown_user", "bm_refuse_wrong_password", difference), "");
    print_figure("refusal: unknown user / known user, wrong password",
                 combine(reporter, "bm_refuse_unknown_user", "bm_refuse_wrong_password", ratio), "x");
    print_figure("refusal, $apr1$ file: unknown - known, wrong password, ns",
                 combine(reporter, "bm_refuse_unknown_user_apr1", "bm_refuse_wrong_password_apr1", difference), "");
    print_figure("refusal, $apr1$ file: unknown / known, wrong password",
                 combine(reporter, "bm_refuse_unknown_user_apr1", "bm_refuse_wrong_password_apr1", ratio), "x");
    print_figure("refusal, mixed-cost file: common-cost user / unknown",
                 combine(reporter, "bm_refuse_common_cost_mixed", "bm_refuse_unknown_user_mixed", ratio), "x");
    print_figure("refusal, mixed-cost file: rare-cost user / unknown",
                 combine(reporter, "bm_refuse_rare_cost_mixed", "bm_refuse_unknown_user_mixed", ratio), "x");
    printf("%-58s %9.1f\n", "memory of the loaded file per user, bytes", bytes_per_user);
    unlink(password_path.c_str());
    unlink(apr1_path.c_str());
    unlink(mixed_path.c_str());
    rmdir(password_path.substr(0, password_path.rfind('/')).c_str());
    benchmark::Shutdown();
    return 0;
}
