#include "render/rawimageobject.h"

#include <gtest/gtest.h>

#include "basic/jx_objectptr.h"
#include "render/jx_rawimage.h"

namespace {

TEST(RawImageObject, NameAndImageLiveWithTheLastReference) {
  Jx_ObjectPtrT<RawImageObject> holder(new RawImageObject);
  ASSERT_TRUE(holder.Get() != nullptr);
  EXPECT_TRUE(holder->GetName().View().empty());
  EXPECT_EQ(holder->GetRawImage(), nullptr);

  holder->SetName(u"thumb");
  EXPECT_TRUE(holder->GetName() == u"thumb");
  auto* image = new Jx_RawImage;
  ASSERT_TRUE(image->Create(8, 8, 4, 0));
  holder->SetRawImage(image);
  holder->SetRawImage(image);  // the same image again: kept, not freed
  EXPECT_EQ(holder->GetRawImage(), image);
  EXPECT_EQ(holder->GetRawImage()->GetWidth(), 8);

  Jx_ObjectPtrT<RawImageObject> second = holder;
  holder.Release();
  EXPECT_EQ(second->GetRawImage()->GetByteSize(), 256);
  // Dropping the last reference deletes the image (a leak check under the
  // sanitizer build catches a miss).
  second.Release();
}

}  // namespace
