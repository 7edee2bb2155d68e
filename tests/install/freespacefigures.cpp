// Loaded into pkunzip (LD_PRELOAD) where no disk with a root reserve can be
// mounted: statvfs() tells the free space that ORRIM_FREE_SPACE gives,
// "FREE,USERFREE" in bytes, and the rest as the file system does.
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/statvfs.h>

namespace {

template <typename Info>
int withFigures(int status, Info *info)
{
    const char *figures = std::getenv("ORRIM_FREE_SPACE");
    unsigned long long free = 0;
    unsigned long long userFree = 0;
    if (status != 0 || !figures || info->f_frsize == 0
        || std::sscanf(figures, "%llu,%llu", &free, &userFree) != 2)
        return status;
    info->f_bfree = free / info->f_frsize;
    info->f_bavail = userFree / info->f_frsize;
    return status;
}

template <typename Function>
Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int statvfs(const char *path, struct statvfs *info)
{
    static const auto call = real<int (*)(const char *, struct statvfs *)>("statvfs");
    return withFigures(call(path, info), info);
}

extern "C" int statvfs64(const char *path, struct statvfs64 *info)
{
    static const auto call = real<int (*)(const char *, struct statvfs64 *)>("statvfs64");
    return withFigures(call(path, info), info);
}
