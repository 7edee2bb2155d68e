// AddressSanitizer defaults for every fuzz target; ASAN_OPTIONS still
// overrides them.
//
// ASan keeps the stack of every allocation and free in a table that is never
// emptied, one entry per distinct stack. It takes those stacks by following
// frame pointers, and Qt, libstdc++ and libarchive come from the system,
// built without them: past the first library frame the walk reads whatever
// the stack holds (sizes, heap addresses), so nearly every Qt allocation
// records a new stack. Over a long run that table, not the heap, takes the
// memory limit. The first two frames, the allocator and its caller, are
// always read right, and two frames make a bounded number of stacks.
// scripts/fuzz shows how to replay a finding with the full, slower unwinding.

extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=2";
}
