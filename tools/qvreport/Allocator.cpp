// Settings of the allocator the command line links (jemalloc), read when it starts.
#ifdef QV_JEMALLOC_LINKED
// A large report's records fill tens of megabytes of fresh memory: on huge pages the
// kernel maps it with about a seventh of the page faults, which the run spends otherwise
// (some tenths of its time at 100,000 records). MALLOC_CONF in the environment still
// overrides this.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:always";
}
#endif
