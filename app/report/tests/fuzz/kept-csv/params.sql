select :a -- :b
, ':c' /* :d */ from "x:e" where x::int = :f
