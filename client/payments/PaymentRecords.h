// The records of payments: products, purchases and the replies of the
// product list, the purchase list, complete and claim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/client/core/ResponseRecords.h"

namespace quorvel {

/// A purchase's state, and the filter of the purchase list.
enum class PurchaseStatusFilter : int32_t { All = 0, Pending = 1, Completed = 2, Claimed = 3 };

class Product {
public:
    const std::string& ProductId() const { return base_id; }
    const std::string& PlatformProductId() const { return item_id; }
    const std::string& Name() const { return name; }
    const std::string& Description() const { return description; }
    const std::string& Icon() const { return icon; }
    float Price() const { return price; }

    void FromJson(const Json& j) {
        JsonUtility::Read(j, "base_id", base_id);
        JsonUtility::Read(j, "item_id", item_id);
        JsonUtility::Read(j, "name", name);
        JsonUtility::Read(j, "description", description);
        JsonUtility::Read(j, "icon", icon);
        JsonUtility::Read(j, "price", price);
    }

private:
    std::string base_id;
    std::string item_id;
    std::string name;
    std::string description;
    std::string icon;
    float price = 0;
};

class Purchase {
public:
    int64_t Id() const { return id; }
    const std::string& OrderId() const { return order_id; }
    PurchaseStatusFilter Status() const { return status; }
    /// The product's `base_id`, when the backend names it.
    const std::string& ProductId() const { return product_id; }

    void FromJson(const Json& j) {
        JsonUtility::Read(j, "id", id);
        JsonUtility::Read(j, "order_id", order_id);
        JsonUtility::Read(j, "status", status);
        JsonUtility::Read(j, "product_id", product_id);
    }

private:
    int64_t id = 0;
    std::string order_id;
    std::string product_id;
    PurchaseStatusFilter status = PurchaseStatusFilter::All;
};

struct PurchaseData {
    int64_t id = 0;
    int64_t Id() const { return id; }
    void FromJson(const Json& j) { JsonUtility::Read(j, "id", id); }
};

struct ProductsResponseData : DataResponse<ProductsResponseData, std::vector<Product>> {
    static constexpr const char* TYPE_NAME = "ProductsResponseData";
    const std::vector<Product>& Products() const { return data; }
};

struct PurchasesResponseData : DataResponse<PurchasesResponseData, std::vector<Purchase>> {
    static constexpr const char* TYPE_NAME = "PurchasesResponseData";
    const std::vector<Purchase>& Payments() const { return data; }
};

struct PurchaseResponseData : DataResponse<PurchaseResponseData, PurchaseData> {
    static constexpr const char* TYPE_NAME = "PurchaseResponseData";
};

struct PurchaseProductResponseData : ResponseData {
    static constexpr const char* TYPE_NAME = "PurchaseProductResponseData";
    std::string product_id;
    /// The backend's id of the claimed purchase (0 on a failure before any
    /// claim). A purchase can reach the game a second time when the process
    /// was killed just after handing it over: grant once per id.
    int64_t purchase_id = 0;
    const std::string& ProductId() const { return product_id; }
    void SetProductId(std::string id) { product_id = std::move(id); }
    int64_t PurchaseId() const { return purchase_id; }
    const char* TypeName() const override { return TYPE_NAME; }
    void FromJson(const Json& j) override {
        ResponseData::FromJson(j);
        JsonUtility::Read(j, "product_id", product_id);
        // The backend's claim answer is the bare object, which the REST
        // client hands on as "data": the id is read from there too.
        if (auto it = j.find("data"); product_id.empty() && it != j.end())
            JsonUtility::Read(*it, "product_id", product_id);
    }
    std::unique_ptr<ResponseData> Clone() const override {
        return std::make_unique<PurchaseProductResponseData>(*this);
    }
};

}  // namespace quorvel
