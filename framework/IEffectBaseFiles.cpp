// The data file a user chooses for the plug-in, and the thread that loads it
// for callers that must not wait.
#include "framework/IEffectBase.h"

#include "framework/FileLoadThread.h"

// The result is a problem text, so a plug-in that keeps this default refuses every path.
std::string IEffectBase::ChooseFile(const std::string&)
{
    return "this plug-in reads no data file";
}

FileChoice IEffectBase::ChosenFile() const
{
    return {};
}

// Takes effect once: while a loader exists, a further call returns early and its callback is
// dropped.
void IEffectBase::StartFileLoader(std::function<void(const FileChoice&)> done)
{
    std::lock_guard lock(mFileLoaderMutex);
    if (mFileLoader)
        return;
    // Stored before the thread is created, because the thread's job reads it.
    mFileLoaded = std::move(done);
    // The job ignores ChooseFile's result, so the callback also runs after a refused file, with
    // the choice as it then stands.
    mFileLoader = std::make_unique<FileLoadThread>([this](const std::string& path) {
        ChooseFile(path);
        if (mFileLoaded)
            mFileLoaded(ChosenFile());
    });
    // Published last: RequestFile and FileLoadBusy read this pointer without the mutex, and
    // release paired with their acquire shows them a fully built loader.
    mFileLoaderInUse.store(mFileLoader.get(), std::memory_order_release);
}

void IEffectBase::StopFileLoader()
{
    std::lock_guard lock(mFileLoaderMutex);
    // Cleared before the loader is destroyed, so a later request finds null and returns false.
    mFileLoaderInUse.store(nullptr, std::memory_order_release);
    mFileLoader.reset();
}

bool IEffectBase::RequestFile(const char* path, size_t length)
{
    FileLoadThread* loader = mFileLoaderInUse.load(std::memory_order_acquire);
    return loader && loader->Request(path, length);
}

bool IEffectBase::FileLoadBusy() const
{
    const FileLoadThread* loader = mFileLoaderInUse.load(std::memory_order_acquire);
    return loader && loader->Busy();
}

void IEffectBase::LogToHost(const std::string& line)
{
    if (mHostSink)
        mHostSink->Log(line.c_str());
}
