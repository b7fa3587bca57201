[Large]
Sammelzeit=4294967326
