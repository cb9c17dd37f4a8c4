// The saved state as the host's one chunk: the instance's parameter values
// under the plug-in's unique ID.
#include <cstring>
#include <string>

#include "framework/IEffectBase.h"
#include "framework/StateBuffer.h"
#include "host/aax/IEffectAAX.h"

bool IEffectAAX::IsStateChunk(AAX_CTypeID chunkId) const
{
    return chunkId == mPlug->UniqueId();
}

AAX_Result IEffectAAX::GetNumberOfChunks(int32_t* count) const
{
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result IEffectAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const
{
    if (index != 0)
    {
        *chunkId = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    *chunkId = mPlug->UniqueId();
    return AAX_SUCCESS;
}

AAX_Result IEffectAAX::GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const
{
    if (!IsStateChunk(chunkId))
    {
        *size = 0;
        return AAX_ERROR_INVALID_CHUNK_ID;
    }
    // The size is measured by saving the whole state into a temporary buffer.
    StateBuffer state;
    if (mDriver.SaveState(state))
        *size = static_cast<uint32_t>(state.Size());
    return AAX_SUCCESS;
}

AAX_Result IEffectAAX::GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const
{
    StateBuffer state;
    if (chunk == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // A state that cannot be saved gives the same error as an unknown identifier.
    if (!IsStateChunk(chunkId) || !mDriver.SaveState(state))
        return AAX_ERROR_INVALID_CHUNK_ID;
    // GetChunk saves afresh and has no capacity to check against, so the host's chunk must have
    // room for the size GetChunkSize reported.
    chunk->fSize = state.Size();
    if (state.Size() > 0)
        std::memcpy(chunk->fData, state.Data(), static_cast<size_t>(state.Size()));
    return AAX_SUCCESS;
}

AAX_Result IEffectAAX::SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk)
{
    // Tested before the pointer, so a foreign identifier gets its own error even with a null
    // chunk.
    if (!IsStateChunk(chunkId))
        return AAX_ERROR_INVALID_CHUNK_ID;
    if (chunk == nullptr || chunk->fSize < 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    StateBuffer state;
    // A chunk of size 0 skips the copy and reaches LoadState as an empty buffer.
    if (chunk->fSize > 0 && !state.PutBytes(chunk->fData, chunk->fSize))
        return AAX_ERROR_INVALID_CHUNK_ID;
    // The host learns the restored values through its own set requests.
    if (const std::string problem = mDriver.LoadState(state); !problem.empty())
    {
        // The reason completes this sentence, after the effect name that ReportRefusal puts in
        // front.
        ReportRefusal("the saved chunk " + problem);
        return AAX_ERROR_MALFORMED_CHUNK;
    }
    // Reached only after a successful load, so a refused chunk does not count as a change.
    ++mNumPlugInChanges;
    return AAX_SUCCESS;
}

AAX_Result IEffectAAX::CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const
{
    if (chunk == nullptr || isEqual == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // A foreign chunk counts as equal, so it never marks this instance as changed.
    if (!IsStateChunk(chunk->fChunkID))
    {
        *isEqual = true;
        return AAX_SUCCESS;
    }
    StateBuffer data;
    // At least 8 bytes for each parameter are required: with 10 parameters, a chunk of 79 bytes is
    // unequal without being compared.
    const bool readable = chunk->fSize >= mPlug->ParamCount() * 8 && data.PutBytes(chunk->fData, chunk->fSize);
    *isEqual = readable && mDriver.StateEquals(data);
    return AAX_SUCCESS;
}
