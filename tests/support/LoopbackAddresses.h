/*
 * A table the compiler can read maps a user and a role to one loopback address, and two functions
 * work on it. LoopbackAddressesDistinct() runs inside a static_assert, so a file that includes
 * this header checks the table while it compiles. Loopback() is consteval, so the lookup is done
 * by the compiler too and leaves the program just a pointer to the address text. Rows held for
 * scripts take part in the check like the others. Nothing here opens a socket or changes state.
 */
#pragma once
// Every loopback address the suites and benchmarks use, in one table. The
// logger's protocol port (5432) is fixed, so suites running side by side keep
// apart by address only: no address may appear twice, which the compiler
// checks. Servers a test starts itself listen on port 0 or on FreePort().

#include <string_view>

// One row of the table. The fields are views and own no text, so they must point at something that
// lives as long as the program, as string literals do.
struct LoopbackUse {
  std::string_view user;  // the suite, benchmark or script
  std::string_view role;  // what listens or sends there
  // Compared as text, so an address needs one spelling throughout. Loopback() hands out data() of
  // this view as a C string, which ends properly because the view covers a whole literal; a view
  // cut out of a longer text would run on past its end.
  std::string_view address;
};

// A new row needs an address of its own and also a user and role pair of its own: the
// static_assert covers the address, while for a repeated pair Loopback() takes the earlier row. A
// user that names two programs, such as "StartupBench, monitor_footprint.sh", is one string and
// matches only as a whole.
inline constexpr LoopbackUse kLoopbackUses[] = {
    {"UdpExchangeLoopbackTest", "simulator", "127.0.0.20"},
    {"UdpExchangeLoopbackTest", "other simulator", "127.0.0.21"},
    {"UdpExchangeLoopbackTest", "foreign sender", "127.0.0.22"},
    {"UdpExchangeLoopbackTest", "raw client", "127.0.0.23"},
    {"MonitorEndToEndTest", "process's logger", "127.0.0.41"},
    {"MonitorEndToEndTest", "window's logger", "127.0.0.42"},
    {"MainWindowTest", "logger", "127.0.0.45"},
    {"ArchiveStoreTest", "database", "127.0.0.61"},
    {"ArchiveToolEndToEndTest", "database nobody serves", "127.0.0.62"},
    {"PerformanceQueriesTest", "database", "127.0.0.63"},
    {"MainWindowArchiveTest", "logger", "127.0.0.70"},
    {"ArchiveWindowTest", "logger nobody serves", "127.0.0.71"},
    {"ArchiveWindowTest", "silent database", "127.0.0.155"},
    {"ArchiveEndToEndTest", "logger", "127.0.0.72"},
    {"CollectMqttEndToEndTest", "broker", "127.0.0.100"},
    {"CollectMqttEndToEndTest", "simulator", "127.0.0.101"},
    {"CollectMqttEndToEndTest", "logger nobody serves", "127.0.0.102"},
    {"CollectEndToEndTest", "broker", "127.0.0.103"},
    {"CollectEndToEndTest", "simulator", "127.0.0.104"},
    {"CollectEndToEndTest", "logger nobody serves", "127.0.0.105"},
    {"WebViewTest", "web view", "127.0.0.120"},
    {"WebViewTest", "address the web view does not serve", "127.0.0.121"},
    {"WebViewTest", "delivery page", "127.0.0.210"},
    {"WebViewTest", "archive page", "127.0.0.236"},
    {"WebViewTest", "client 1", "127.0.0.240"},
    {"WebViewTest", "client 2", "127.0.0.241"},
    {"WebViewTest", "client 3", "127.0.0.242"},
    {"WebViewTest", "client 4", "127.0.0.243"},
    {"WebViewTest", "client 5", "127.0.0.244"},
    {"WebArchiveTest", "web view", "127.0.0.122"},
    {"WebViewEndToEndTest", "in-process cycle", "127.0.0.123"},
    {"WebViewEndToEndTest", "simulator", "127.0.0.124"},
    {"WebViewEndToEndTest", "service's web view", "127.0.0.125"},
    {"WebViewEndToEndTest", "client 1", "127.0.0.252"},
    {"WebViewEndToEndTest", "client 2", "127.0.0.253"},
    {"WebViewEndToEndTest", "client 3", "127.0.0.254"},
    {"WebViewEndToEndTest", "client 4", "127.0.0.237"},
    {"WebPerformanceTest", "web view", "127.0.0.193"},
    {"PageExportTest", "logger", "127.0.0.141"},
    {"RelayEndToEndTest", "simulator", "127.0.0.160"},
    {"RelayEndToEndTest", "relay", "127.0.0.161"},
    {"RelayEndToEndTest", "web view", "127.0.0.162"},
    {"LoggerSilenceEndToEndTest", "simulator", "127.0.0.167"},
    {"LoggerSilenceEndToEndTest", "rival poller", "127.0.0.168"},
    {"MainWindowProblemsTest", "logger", "127.0.0.170"},
    {"InstallEndToEndTest", "web view", "127.0.0.178"},
    {"ArchiveRolesEndToEndTest", "database", "127.0.0.181"},
    {"PerformanceWindowTest", "logger nobody serves", "127.0.0.190"},
    {"NotifyDeliveryEndToEndTest", "mail server", "127.0.0.200"},
    {"NotifyDeliveryEndToEndTest", "push receiver", "127.0.0.201"},
    {"OwnerNoticesEndToEndTest", "mail server", "127.0.0.204"},
    {"OwnerNoticesEndToEndTest", "simulator", "127.0.0.205"},
    {"OwnerNoticesEndToEndTest", "mute mail server", "127.0.0.206"},
    {"MessagesKeptEndToEndTest", "mail server", "127.0.0.211"},
    {"MessagesKeptEndToEndTest", "push receiver", "127.0.0.212"},
    {"MessagesKeptEndToEndTest", "logger nobody serves", "127.0.0.213"},
    {"RelayFloodTest", "relay", "127.0.0.226"},
    {"RelayFloodTest", "flooder", "127.0.0.227"},
    {"RelayFloodTest", "viewer", "127.0.0.228"},
    {"RelayFloodTest", "web view", "127.0.0.229"},
    {"ArchiveHealthTest", "logger nobody serves", "127.0.0.235"},
    {"RendererEndToEndTest", "logger nobody serves", "127.0.0.9"},
    {"RendererEndToEndTest", "simulator", "127.0.0.10"},
    // Held for bench/: its programs and scripts name these addresses themselves.
    {"StartupBench, monitor_footprint.sh", "logger", "127.0.0.44"},
    {"soak.sh", "monitor's simulator", "127.0.0.81"},
    {"soak.sh", "service's simulator", "127.0.0.82"},
    {"soak.sh", "renderer's simulator", "127.0.0.83"},
    {"soak.sh", "reference simulator", "127.0.0.84"},
    {"soak.sh", "spare", "127.0.0.85"},
    {"CollectBench", "broker", "127.0.0.110"},
    {"CollectBench", "logger nobody serves", "127.0.0.111"},
    {"collect_footprint.sh", "simulator", "127.0.0.112"},
    {"collect_footprint.sh", "broker", "127.0.0.113"},
    {"collect_footprint.sh", "mail server", "127.0.0.207"},
    {"webview_load.sh", "simulator", "127.0.0.128"},
    {"webview_load.sh", "web view", "127.0.0.129"},
    {"render_vs_gnuplot.sh", "simulator", "127.0.0.140"},
    {"RelayBench", "relay", "127.0.0.163"},
    {"RelayBench", "viewer", "127.0.0.164"},
    {"SilentLoggerBench", "logger nobody serves", "127.0.0.166"},
    {"PerformanceBench", "database", "127.0.0.182"},
    {"NotifyBench", "mail server", "127.0.0.208"},
    {"fleet_scale.sh", "service", "127.0.0.231"},
    {"unattended.sh", "simulator", "127.0.0.246"},
    {"unattended.sh", "service", "127.0.0.247"},
    {"unattended.sh", "broker", "127.0.0.248"},
    {"unattended.sh", "mail server", "127.0.0.249"},
    {"unattended.sh", "push receiver", "127.0.0.250"},
    {"unattended.sh", "flooder", "127.0.0.251"},
};

// Compares each row with the whole table, itself included. The work grows with the square of the
// row count, but in the static_assert the compiler spends it, not the running test.
constexpr bool LoopbackAddressesDistinct() {
  for (const LoopbackUse& a : kLoopbackUses) {
    int same = 0;
    // Each comparison adds 0 or 1. The row ending in .20 meets itself and gives 1; if a second row
    // carried the same text, both would count 2, and the first of them would end the check with
    // false.
    for (const LoopbackUse& b : kLoopbackUses) same += a.address == b.address;
    if (same != 1) return false;
  }
  return true;
}
static_assert(LoopbackAddressesDistinct(), "a loopback address is handed to two users");

// The address of `user`'s `role`; a name missing from the table does not compile.
consteval const char* Loopback(std::string_view user, std::string_view role) {
  // Both names must match exactly, case included. The role alone does not decide: "simulator"
  // occurs under several users, each with a different address.
  for (const LoopbackUse& u : kLoopbackUses)
    if (u.user == user && u.role == role) return u.address.data();
  // A consteval call must be a constant expression, and one that reaches a throw is not, so the
  // build stops at the caller and nothing is thrown at run time.
  throw "no loopback address for this user and role";
}
